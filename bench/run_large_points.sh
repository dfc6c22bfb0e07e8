#!/usr/bin/env bash
# Whole-program throughput: runs ploskvin over a large generated points file with
# each method, side by side, and reports seconds and points per second.
#   bench/run_large_points.sh [COUNT] [BUILD_DIR]     (default 1000000 points, build)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
count=${1:-1000000}
build=$(cd "${2:-$root/build}" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cp "$root/data/PLOSKVIN_min1x1.grd" "$work/"
python3 "$root/data/provenance/make_points.py" "$count" "$work/points.txt"
cd "$work"
bytes=$(stat -c %s points.txt)
for round in 1 2 3; do
  for method in 1 2; do
    start=$(date +%s.%N)
    printf '%s\npoints.txt\nresults.txt\n' "$method" | "$build/ploskvin" > /dev/null
    end=$(date +%s.%N)
    awk -v m="$method" -v r="$round" -v s="$start" -v e="$end" -v n="$count" -v b="$bytes" 'BEGIN {
      t = e - s; printf "round %d method %s: %.3f s, %.2f M points/s, %.1f MB/s of points\n",
        r, (m == 1 ? "bilinear" : "spline  "), t, n / t / 1e6, b / t / 1e6 }'
  done
done
