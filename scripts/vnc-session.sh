#!/usr/bin/env bash
# Runs inside xvfb-run: a window manager (title bars, moving, focus: dialogs behave as on a
# desktop), the private X display served over VNC on loopback only with the password in
# FILE, then the command; the window manager and the VNC server go when the command ends.
# Usage: vnc-session.sh PASSWORD_FILE LOG command [args...]
set -uo pipefail
pwfile=$1 log=$2
shift 2
openbox --sm-disable >/dev/null 2>&1 &
wm=$!
x11vnc -localhost -display "$DISPLAY" -passwdfile "$pwfile" -autoport 5900 -forever -shared \
       -quiet -o "$log" >"$log.port" 2>/dev/null &
vnc=$!
port=
for _ in $(seq 1 100); do
  port=$(sed -n 's/^PORT=//p' "$log.port")
  [ -n "$port" ] && break
  kill -0 "$vnc" 2>/dev/null || break
  sleep 0.1
done
rm -f "$log.port"
if [ -z "$port" ]; then
  echo "o servidor VNC não iniciou; veja $log" >&2
  kill "$vnc" "$wm" 2>/dev/null
  exit 1
fi
echo "sem display: conecte um cliente VNC a localhost:$port (senha no arquivo $pwfile)," \
     "por exemplo: vncviewer localhost::$port"
"$@"
rc=$?
kill "$vnc" "$wm" 2>/dev/null
wait "$vnc" "$wm" 2>/dev/null
exit $rc
