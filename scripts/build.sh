#!/usr/bin/env bash
# Configures and builds into ./build (or $QPX_BUILD_DIR): everything, or with --system only what
# runs the system (server, host, module and framework), so that ./run does not wait for the
# tests and benchmarks.
set -euo pipefail
cd "$(dirname "$0")/.."
BUILD=${QPX_BUILD_DIR:-build}
TARGETS=()
if [ "${1:-}" = --system ]; then
  TARGETS=(--target qpx-server qpx-host PKG_QPX00200 qvl)
fi
cmake -S . -B "$BUILD" -G Ninja -DCMAKE_BUILD_TYPE=${CMAKE_BUILD_TYPE:-RelWithDebInfo} >/dev/null
cmake --build "$BUILD" -j"${QPX_JOBS:-$(nproc)}" "${TARGETS[@]}"
