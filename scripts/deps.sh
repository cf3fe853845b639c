#!/usr/bin/env bash
# Installs the Debian 12 packages the project needs (idempotent; quiet when all are there).
set -euo pipefail
PKGS=(cmake ninja-build g++ pkg-config clang-format ccache
      qt6-base-dev qt6-base-dev-tools libqt6sql6-sqlite libqt6sql6-psql qt6-qpa-plugins libgl-dev
      libcpp-httplib-dev libgtest-dev libgmock-dev googletest
      libboost-dev libssl-dev   # server transport: Boost.Beast on Asio, TLS through OpenSSL
      libsqlite3-dev libpq-dev  # the server sets SQLite up and reads packets through both engines' own libraries
      libjpeg62-turbo-dev libpng-dev  # the server decodes a photo whole before it stores it
      postgresql
      libxlsxwriter-dev libqrencode-dev  # grid export to XLSX, QR codes on the asset labels
      qt6-charts-dev libqt6opengl6-dev   # charts of the monthly close and the schedule (Charts needs OpenGL's CMake files)
      poppler-utils zbar-tools           # tests read reports and labels back (pdftotext, pdftoppm, zbarimg)
      haproxy              # several servers on one database behind a balancer (scripts/balancer.sh)
      tango-icon-theme     # tool-bar and menu icons (freedesktop names, PNG: no SVG plugin needed)
      xvfb xauth x11vnc    # ./run without a display: private X server seen through VNC on loopback
      openbox              # ... with a window manager, so dialogs get title bars and can be moved
      qt6-translations-l10n   # Qt's own dialogs (file chooser, message box buttons) in Portuguese
      chromium)               # the phone page's tests run in headless Chromium
missing=()
for p in "${PKGS[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
# The build bundles the phone page's QR decoder with npm (a Node.js from elsewhere will do).
command -v node >/dev/null || missing+=(nodejs)
command -v npm >/dev/null || missing+=(npm)
[ ${#missing[@]} -eq 0 ] && exit 0
SUDO=""; [ "$(id -u)" -ne 0 ] && SUDO="sudo"
echo "Instalando pacotes: ${missing[*]}"
$SUDO apt-get update -qq
DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
