#!/usr/bin/env bash
# Instructions per point and of start-up plus grid load, counted by valgrind's callgrind:
# per point, the difference of a 200,000-point and a 100,000-point run divided by 100,000
# (the start-up and the grid load drop out); start-up plus grid load, a run over an empty
# points file. With --profile, also the routines that hold a spline point's instructions.
#   bench/instructions.sh [--profile]
# BUILD_DIR (default build) is where ploskvin is built; PLOSKVIN=path measures that program.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
# The peer tools (PROJ's cct with its grids, GeographicLib's GeoidEval), hyperfine,
# valgrind and GNU time (peak memory).
./tools/install-deps.sh proj-bin proj-data geographiclib-tools hyperfine valgrind time python3
# PLOSKVIN names a program to measure instead of building one (say, an older build).
if [ -z "${PLOSKVIN:-}" ]; then
  BUILD_DIR=${BUILD_DIR:-build} ./tools/build.sh > /dev/null
  PLOSKVIN=${BUILD_DIR:-build}/ploskvin
fi
ploskvin=$(cd "$(dirname "$PLOSKVIN")" && pwd)/$(basename "$PLOSKVIN")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"
ln -s "$root/data/PLOSKVIN_min1x1.grd" .
python3 "$root/data/provenance/make_points.py" 100000 p100k.txt
python3 "$root/data/provenance/make_points.py" 200000 p200k.txt
: > p0.txt

# Total instructions of one run: method, points file.
instructions() {
  printf '%s\n%s\nresults.txt\n' "$1" "$2" |
    valgrind --tool=callgrind --callgrind-out-file=callgrind.out "$ploskvin" > /dev/null 2> valgrind.txt
  sed -n 's/^summary: //p' callgrind.out
}

start=$(instructions 2 p0.txt)
awk -v n="$start" 'BEGIN { printf "start-up plus grid load: %d instructions (%.1f M)\n", n, n / 1e6 }'
for method in 2 1; do
  name=$([ "$method" = 2 ] && echo spline || echo bilinear)
  small=$(instructions "$method" p100k.txt)
  large=$(instructions "$method" p200k.txt)
  if [ "$method" = 2 ] && [ "${1:-}" = --profile ]; then
    callgrind_annotate --threshold=99 callgrind.out > annotate.txt 2>/dev/null
    awk '/^Ir/ { on = 1 } on && shown++ < 30' annotate.txt > profile.txt
  fi
  printf '%-8s: %s instructions per point\n' "$name" "$(( (large - small) / 100000 ))"
done
if [ "${1:-}" = --profile ]; then
  echo
  echo "spline run of 200,000 points, instructions by routine (self cost):"
  cat profile.txt
fi
