#!/usr/bin/env bash
# Fails when a C++ source of the tree differs from what .clang-format makes of it, and names the
# files (clang-format -i on them mends it).
set -euo pipefail
cd "$(dirname "$0")/.."
command -v clang-format >/dev/null || { echo "clang-format não instalado (scripts/deps.sh)"; exit 1; }
mapfile -t files < <(git ls-files '*.cpp' '*.h')
bad=()
for f in "${files[@]}"; do
  clang-format --dry-run --Werror "$f" >/dev/null 2>&1 || bad+=("$f")
done
if [ ${#bad[@]} -gt 0 ]; then
  printf 'Fora do formato de .clang-format:\n'; printf '  %s\n' "${bad[@]}"; exit 1
fi
echo "${#files[@]} arquivos no formato"
