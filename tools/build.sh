#!/usr/bin/env bash
# Configures and builds into BUILD_DIR (default: build); extra arguments go to CMake.
# PLOSKVIN_WERROR=ON (as CI sets it) fails the build at any warning of the library and programs.
set -euo pipefail
cd "$(dirname "$0")/.."
build_dir=${BUILD_DIR:-build}
./tools/install-deps.sh
cmake -S . -B "$build_dir" -G Ninja -DCMAKE_BUILD_TYPE=${BUILD_TYPE:-RelWithDebInfo} \
  -DPLOSKVIN_WERROR=${PLOSKVIN_WERROR:-OFF} "$@"
cmake --build "$build_dir" -j "$(nproc)"
