#!/usr/bin/env bash
# ploskvin-prep heights of two builds side by side on the same export of COUNT points
# (name;lat;lon;h with a header, as bench/compare.sh makes it), alternated round by round:
# the median wall, user and system times of each and their ratios, and whether OUT is the
# same bytes. The system time (the file's pages) moves with the machine's load. With --to,
# the heights are converted to that system (egm2008, say) instead of the default, SVS2010.
#   bench/heights_before_after.sh [--to SYSTEM] BEFORE_PREP AFTER_PREP [COUNT] [ROUNDS]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
to=()
if [ "${1:-}" = "--to" ]; then
  to=(--to "$2")
  shift 2
fi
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
python3 - "$before" "$after" "$rounds" "${to[@]}" <<'PY'
import filecmp, statistics, subprocess, sys, time
before, after, rounds = sys.argv[1], sys.argv[2], int(sys.argv[3])
to = sys.argv[4:]
import os
times = {"before": [], "after": []}
user = {"before": [], "after": []}
system = {"before": [], "after": []}
for r in range(rounds):
    for name, prep in (("before", before), ("after", after)) if r % 2 == 0 else (("after", after), ("before", before)):
        start = time.perf_counter()
        child = subprocess.Popen([prep, "heights", "export.csv", name + ".csv", "--force"] + to,
                                 stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        _, status, usage = os.wait4(child.pid, 0)
        times[name].append(time.perf_counter() - start)
        # 1: rows listed as findings (points outside SVS2010's area of use), OUT written all the same.
        if os.waitstatus_to_exitcode(status) not in (0, 1):
            sys.exit("%s ended with status %d" % (prep, os.waitstatus_to_exitcode(status)))
        user[name].append(usage.ru_utime)
        system[name].append(usage.ru_stime)
for title, table in (("wall", times), ("user CPU", user), ("system CPU", system)):
    b, a = statistics.median(table["before"]), statistics.median(table["after"])
    print("%-10s before %.3f s, after %.3f s (medians of %d rounds); before/after %.2f" % (title, b, a, rounds, b / a))
print("per round, wall before/after: " + " ".join("%.2f" % (x / y) for x, y in zip(times["before"], times["after"])))
print("OUT the same bytes: %s" % filecmp.cmp("before.csv", "after.csv", shallow=False))
PY
