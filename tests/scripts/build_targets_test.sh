#!/usr/bin/env bash
# ./run builds only what runs the system; ./test builds everything. A cmake on the PATH that
# records how it is called stands in for the real one and stops each script at its build.
set -euo pipefail
ROOT=$(cd "$(dirname "$0")/../.." && pwd)
WORK=$(mktemp -d)
trap 'rm -rf "$WORK"' EXIT
mkdir "$WORK/bin"
cat >"$WORK/bin/cmake" <<'STUB'
#!/usr/bin/env bash
echo "$*" >>"$QPX_CMAKE_CALLS"
[ "$1" = --build ] && exit 3
exit 0
STUB
chmod +x "$WORK/bin/cmake"

builds_of() { # the arguments of the script's build call
  local calls="$WORK/$1.calls"
  : >"$calls"
  ( cd "$ROOT" && PATH="$WORK/bin:$PATH" QPX_CMAKE_CALLS="$calls" QPX_BUILD_DIR="$WORK/build" \
      QPX_ASAN_CHECK=0 "./$1" >/dev/null 2>&1 ) && { echo "./$1 went on after a failed build"; exit 1; }
  grep -- '^--build' "$calls" || { echo "./$1 did not build"; exit 1; }
}

run=$(builds_of run)
for t in qpx-server qpx-host PKG_QPX00200 qvl; do
  [[ " $run " == *" $t "* ]] || { echo "./run does not build $t: $run"; exit 1; }
done
targets=$(sed -n 's/.*--target //p' <<<"$run")
for t in $targets; do
  case $t in qpx-server | qpx-host | PKG_QPX00200 | qvl) ;; *) echo "./run builds $t too: $run"; exit 1 ;; esac
done
[ -n "$targets" ] || { echo "./run builds everything: $run"; exit 1; }

all=$(builds_of test)
[[ "$all" != *--target* ]] || { echo "./test builds only some targets: $all"; exit 1; }
echo "./run: $run"
echo "./test: $all"
