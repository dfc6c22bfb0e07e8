#!/usr/bin/env bash
# Whole-program benchmark, side by side with PROJ's cct and GeographicLib's GeoidEval
# (and cat as the floor): points per second, peak memory and ratios, medians of
# alternated rounds; and ploskvin-prep heights beside GeoidEval --haetomsl on the same
# points with a height each. Installs the peer tools from Debian when missing and builds
# ploskvin first.
#   bench/compare.sh [COUNT] [RUNS] [--memory-check]   (default 1000000 points, 5 rounds)
# BUILD_DIR (default build) is where ploskvin is built; PLOSKVIN=path measures that program.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
count=${1:-1000000}
runs=${2:-5}
shift $(( $# > 2 ? 2 : $# ))
cd "$root"
# The peer tools (PROJ's cct with its grids, GeographicLib's GeoidEval), hyperfine,
# valgrind and GNU time (peak memory).
./tools/install-deps.sh proj-bin proj-data geographiclib-tools hyperfine valgrind time python3
# PLOSKVIN names a program to measure instead of building one (say, an older build).
if [ -z "${PLOSKVIN:-}" ]; then
  BUILD_DIR=${BUILD_DIR:-build} ./tools/build.sh > /dev/null
  PLOSKVIN=${BUILD_DIR:-build}/ploskvin
fi
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
python3 bench/side_by_side.py "$PLOSKVIN" "$count" "$runs" "$work" "$@"
