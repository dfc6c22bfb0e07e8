#!/usr/bin/env bash
# Builds everything (tests and benchmarks included, whatever an earlier build chose)
# and runs every test; fails when no test ran.
set -euo pipefail
cd "$(dirname "$0")/.."
BUILD_DIR=${BUILD_DIR:-build} ./tools/build.sh -DPLOSKVIN_TESTS=ON -DPLOSKVIN_BENCH=ON "$@"
ctest --test-dir "${BUILD_DIR:-build}" --output-on-failure --no-tests=error -j "$(nproc)"
