#!/usr/bin/env bash
# Runs two builds of the program (say the Linux one and the Windows one under Wine) on
# the bundled towns and on 100,000 generated points, with both methods, and fails unless
# the results files, the console output and the exit status are the same, bit for bit;
# then the ploskvin-prep beside each on `heights` over the same points as a Slovenian
# spreadsheet export (Windows-1250, decimal commas, a height each), for every --to (EGM2008
# with both methods; SVS2010, SVS2000 and back to h with the models shipped beside each
# program): OUT and the exit status the same, bit for bit, and the report the same but for
# its line ends and the folder the models are found in.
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
# The points as a Slovenian Excel export: a header, semicolons, decimal commas, Windows-1250.
python3 - "$work/points.txt" "$work/izvoz.csv" <<'EOF_PY'
import sys
with open(sys.argv[1]) as points, open(sys.argv[2], "wb") as export:
    export.write("Točka;Širina;Dolžina;h\r\n".encode("cp1250"))
    for k, line in enumerate(points):
        name, lat, lon = line.split()
        h = "%d,%03d" % (200 + k % 1500, (k * 7) % 1000)
        export.write(("%s;%s;%s;%s\r\n" % (name, lat.replace(".", ","), lon.replace(".", ","), h)).encode("cp1250"))
EOF_PY
# The ploskvin-prep beside a program, of the same system.
prep_of() { if [[ $1 == *.exe ]]; then echo "$(dirname "$1")/ploskvin-prep.exe"; else echo "$(dirname "$1")/ploskvin-prep"; fi; }
prep_a=$(prep_of "$program_a")
prep_b=$(prep_of "$program_b")
# heights PREP DIR IN ARGUMENTS...: one run in DIR on IN (a file of $work); prints the exit
# status. The report's model files are named from the program's folder: that folder is
# taken out, the rest compared.
heights() {
  local prep=$1 dir=$2 in=$3 status=0
  shift 3
  mkdir -p "$dir"
  cp "$root/data/PLOSKVIN_min1x1.grd" "$work/$in" "$dir/"
  if [[ $prep == *.exe ]]; then
    (cd "$dir" && "$wine" "$prep" heights "$in" visine.csv "$@" > report.txt) || status=$?
  else
    (cd "$dir" && "$prep" heights "$in" visine.csv "$@" > report.txt) || status=$?
  fi
  tr -d '\r' < "$dir/report.txt" | sed -E 's/(Koper|VTP2024), .*(si_gurs_)/\1, \2/' > "$dir/report-lf.txt"
  echo "$status"
}
# Each way: a name, the input (the export or the SVS2010 OUT of the run before) and the options.
ways=("egm2008-bilinear izvoz.csv --to egm2008 --method bilinear"
      "egm2008-spline izvoz.csv --to egm2008 --method spline"
      "svs2010 izvoz.csv --to svs2010"
      "svs2000 izvoz.csv --to svs2000"
      "h svs2010.csv --to h")
for way in "${ways[@]}"; do
  read -r name in options <<< "$way"
  # shellcheck disable=SC2086
  status_a=$(heights "$prep_a" "$work/heights-a-$name" "$in" $options)
  # shellcheck disable=SC2086
  status_b=$(heights "$prep_b" "$work/heights-b-$name" "$in" $options)
  same=yes
  [ "$status_a" = "$status_b" ] || same="no (exit status $status_a, $status_b)"
  cmp -s "$work/heights-a-$name/visine.csv" "$work/heights-b-$name/visine.csv" || same="no (OUT differs)"
  cmp -s "$work/heights-a-$name/report-lf.txt" "$work/heights-b-$name/report-lf.txt" || same="no (report differs)"
  [ "$name" = svs2010 ] && cp "$work/heights-a-$name/visine.csv" "$work/svs2010.csv"
  lines=$(wc -l < "$work/heights-a-$name/visine.csv")
  sum=$(sha256sum < "$work/heights-a-$name/visine.csv" | cut -c1-16)
  printf '%-10s %-16s %7d lines  sha256 %s  same: %s\n' "heights" "$name" "$lines" "$sum" "$same"
  [ "$same" = yes ] || failed=1
done
exit "$failed"
