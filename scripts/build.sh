#!/usr/bin/env bash
# Configures and builds everything into ./build (or $QPX_BUILD_DIR).
set -euo pipefail
cd "$(dirname "$0")/.."
BUILD=${QPX_BUILD_DIR:-build}
cmake -S . -B "$BUILD" -G Ninja -DCMAKE_BUILD_TYPE=${CMAKE_BUILD_TYPE:-RelWithDebInfo} >/dev/null
cmake --build "$BUILD" -j"$(nproc)"
