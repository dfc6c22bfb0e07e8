#!/usr/bin/env bash
# ploskvin-prep heights of two builds side by side on the same export of COUNT points
# (name;lat;lon;h with a header, as bench/compare.sh makes it), alternated round by round:
# the median wall time of each and their ratio, and whether OUT is the same bytes.
#   bench/heights_before_after.sh BEFORE_PREP AFTER_PREP [COUNT] [ROUNDS]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
before=$(realpath "$1")
after=$(realpath "$2")
count=${3:-1000000}
rounds=${4:-9}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"
ln -s "$root/data/PLOSKVIN_min1x1.grd" .
python3 "$root/data/provenance/make_points.py" "$count" points.txt
python3 -c "import sys; sys.path.insert(0, '$root/bench'); import side_by_side as s; s.make_heights_files('points.txt', 'export.csv', 'hae.txt')"
python3 - "$before" "$after" "$rounds" <<'PY'
import filecmp, statistics, subprocess, sys, time
before, after, rounds = sys.argv[1], sys.argv[2], int(sys.argv[3])
times = {"before": [], "after": []}
for r in range(rounds):
    for name, prep in (("before", before), ("after", after)) if r % 2 == 0 else (("after", after), ("before", before)):
        start = time.perf_counter()
        subprocess.run([prep, "heights", "export.csv", name + ".csv", "--force"], check=True,
                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        times[name].append(time.perf_counter() - start)
b, a = statistics.median(times["before"]), statistics.median(times["after"])
print("rounds %d: before %.3f s, after %.3f s (medians); before/after %.2f" % (rounds, b, a, b / a))
print("per round before/after: " + " ".join("%.2f" % (x / y) for x, y in zip(times["before"], times["after"])))
print("OUT the same bytes: %s" % filecmp.cmp("before.csv", "after.csv", shallow=False))
PY
