#!/usr/bin/env bash
# Builds the program and runs it on the bundled grid and towns, answering the dialog
# from data/answers.txt (spline method; results into rezultati.txt).
set -euo pipefail
cd "$(dirname "$0")/.."
BUILD_DIR=${BUILD_DIR:-build} ./tools/build.sh -DPLOSKVIN_TESTS=OFF -DPLOSKVIN_BENCH=OFF
build_dir=$(cd "${BUILD_DIR:-build}" && pwd)
work="$build_dir/sample"
rm -rf "$work" && mkdir -p "$work"
cp data/PLOSKVIN_min1x1.grd data/towns.txt "$work"/
cd "$work"
status=0
"$build_dir/ploskvin" < ../../data/answers.txt || status=$?
echo "--- exit status $status; results file $work/rezultati.txt:"
cat rezultati.txt
exit "$status"
