#!/usr/bin/env bash
# Builds qpx-server and a client (bench_memory --walk) with AddressSanitizer into build-asan
# (or $QPX_ASAN_BUILD_DIR), then runs a short session against the server: a login, a
# whole-company listing, a save of one asset, a logout, on SQLite and, when QPX_PG_DSN is set,
# on PostgreSQL. Fails when the session fails or when ASan or its leak checker report anything
# in either process.
set -euo pipefail
cd "$(dirname "$0")/.."
BUILD=${QPX_ASAN_BUILD_DIR:-build-asan}
cmake -S . -B "$BUILD" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQPX_ASAN=ON >/dev/null
cmake --build "$BUILD" -j"${QPX_ASAN_JOBS:-$(nproc)}" --target qpx-server bench_memory

reports=$(mktemp -d /tmp/qpx-asan.XXXXXX)
trap 'rm -rf "$reports"' EXIT
# Each process writes its report to a file of its own (asan.PID), whatever it does with stderr.
export ASAN_OPTIONS="detect_leaks=1:log_path=$reports/asan:check_initialization_order=1:detect_stack_use_after_return=1:strict_init_order=1"

rc=0
"$BUILD/bin/bench_memory" --walk --server-log "$reports/server" "${QPX_ASAN_ASSETS:-300}" || rc=$?
if compgen -G "$reports/asan.*" >/dev/null; then
  for f in "$reports"/asan.*; do
    echo "== $f" >&2
    cat "$f" >&2
  done
  echo "asan-check: AddressSanitizer reported errors (above)" >&2
  exit 1
fi
if [ "$rc" -ne 0 ]; then
  for f in "$reports"/server.*; do
    [ -f "$f" ] && { echo "== $f (last lines)" >&2; tail -n 30 "$f" >&2; }
  done
  echo "asan-check: the session failed (exit code $rc)" >&2
  exit "$rc"
fi
echo "asan-check: nothing reported"
