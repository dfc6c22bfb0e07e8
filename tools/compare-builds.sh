#!/usr/bin/env bash
# Runs two builds of the program (say the Linux one and the Windows one under Wine) on
# the bundled towns and on 100,000 generated points, with both methods, and fails unless
# the results files, the console output and the exit status are the same, bit for bit.
#   tools/compare-builds.sh PROGRAM_A PROGRAM_B [COUNT]
# A program whose name ends in .exe runs through $WINE (default /usr/lib/wine/wine64).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
[ $# -ge 2 ] || { echo "usage: $0 PROGRAM_A PROGRAM_B [COUNT]" >&2; exit 2; }
program_a=$(realpath "$1")
program_b=$(realpath "$2")
count=${3:-100000}
wine=${WINE:-/usr/lib/wine/wine64}
export WINEDEBUG=${WINEDEBUG:--all}

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cp "$root/data/towns.txt" "$work/"
python3 "$root/data/provenance/make_points.py" "$count" "$work/points.txt"

# run PROGRAM DIR METHOD POINTS: one run in DIR; prints the exit status.
run() {
  local program=$1 dir=$2 method=$3 points=$4 status=0
  mkdir -p "$dir"
  cp "$root/data/PLOSKVIN_min1x1.grd" "$dir/"
  cp "$work/$points" "$dir/"
  if [[ $program == *.exe ]]; then
    (cd "$dir" && printf '%s\n%s\nresults.txt\n' "$method" "$points" | "$wine" "$program" > console.txt) || status=$?
  else
    (cd "$dir" && printf '%s\n%s\nresults.txt\n' "$method" "$points" | "$program" > console.txt) || status=$?
  fi
  echo "$status"
}

failed=0
for points in towns.txt points.txt; do
  for method in 1 2; do
    name=$([ "$method" = 1 ] && echo bilinear || echo spline)
    status_a=$(run "$program_a" "$work/a-$points-$method" "$method" "$points")
    status_b=$(run "$program_b" "$work/b-$points-$method" "$method" "$points")
    same=yes
    [ "$status_a" = "$status_b" ] || same="no (exit status $status_a, $status_b)"
    for file in results.txt console.txt; do
      cmp -s "$work/a-$points-$method/$file" "$work/b-$points-$method/$file" || same="no ($file differs)"
    done
    lines=$(wc -l < "$work/a-$points-$method/results.txt")
    sum=$(sha256sum < "$work/a-$points-$method/results.txt" | cut -c1-16)
    printf '%-10s %-8s %7d lines  sha256 %s  same: %s\n' "$points" "$name" "$lines" "$sum" "$same"
    [ "$same" = yes ] || failed=1
  done
done
exit "$failed"
