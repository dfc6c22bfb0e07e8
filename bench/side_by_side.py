#!/usr/bin/env python3
"""Side-by-side throughput of ploskvin and the tools a surveyor would use instead.

On COUNT random points inside Slovenia's box (fixed seed), each tool reads a regular
file and writes a regular file:
  ploskvin  spline and bilinear, the console answers on standard input
  cct       -c 3,2 -z 0 -t 0 +proj=vgridshift +grids=egm96_15.gtx +multiplier=1
  GeoidEval cubic, its cache set to the area, on a PGM written from egm96_15.gtx
  cat       the points file copied: the floor for reading and writing the bytes
The tools run in turn, round after round (alternated), and the table shows the median
wall time of the rounds, points per second, the peak resident memory, and ratios; the
last line takes the spline run against the faster peer in each round (median, lowest,
highest), which a drift of the machine's speed moves less.

usage: side_by_side.py PLOSKVIN COUNT RUNS WORKDIR [--memory-check]
  --memory-check   also runs ploskvin (spline) on 1,000 and 10,000,000 points and
                   compares their peak memory
"""
import os
import platform
import statistics
import subprocess
import sys
import time

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(HERE)
PROVENANCE = os.path.join(ROOT, "data", "provenance")
GTX = "/usr/share/proj/egm96_15.gtx"
# Slovenia's box, as in make_points.py: south west north east
AREA = ["45.42", "13.37", "46.88", "16.61"]


def make_points(count, path, latlon=False):
    args = [sys.executable, os.path.join(PROVENANCE, "make_points.py"), str(count), path]
    if latlon:
        args.append("--latlon")
    subprocess.run(args, check=True)


def run_once(argv, cwd, stdin_path, stdout_path):
    """Wall seconds and peak resident memory (KiB) of one run; fails on a non-zero status.

    GNU time starts the tool: a process keeps the peak memory of whatever it was before
    it started the tool, and time is small where this script is not."""
    peak_path = os.path.join(cwd, "peak.txt")
    with open(stdin_path, "rb") as stdin, open(stdout_path, "wb") as stdout:
        start = time.perf_counter()
        status = subprocess.call(["/usr/bin/time", "-f", "%M", "-o", peak_path] + argv,
                                 cwd=cwd, stdin=stdin, stdout=stdout)
        seconds = time.perf_counter() - start
    if status != 0:
        sys.exit("%s ended with status %d" % (argv[0], status))
    with open(peak_path) as peak:
        return seconds, int(peak.read().split()[-1])


def prepare_ploskvin_dir(work, name, count):
    os.makedirs(os.path.join(work, name), exist_ok=True)
    directory = os.path.join(work, name)
    grid = os.path.join(directory, "PLOSKVIN_min1x1.grd")
    if not os.path.exists(grid):
        os.symlink(os.path.join(ROOT, "data", "PLOSKVIN_min1x1.grd"), grid)
    make_points(count, os.path.join(directory, "points.txt"))
    for method in ("1", "2"):
        with open(os.path.join(directory, "answers%s.txt" % method), "w") as answers:
            answers.write("%s\npoints.txt\nresults%s.txt\n" % (method, method))
    return directory


def memory_check(ploskvin, work):
    peaks = {}
    for count in (1000, 10_000_000):
        directory = prepare_ploskvin_dir(work, "memory%d" % count, count)
        _, peaks[count] = run_once([ploskvin], directory, os.path.join(directory, "answers2.txt"),
                                   os.path.join(directory, "console.txt"))
        os.remove(os.path.join(directory, "points.txt"))
        os.remove(os.path.join(directory, "results2.txt"))
    print()
    print("Peak memory, ploskvin spline: %d KiB for 1,000 points, %d KiB for 10,000,000 points (%+.1f%%)"
          % (peaks[1000], peaks[10_000_000], 100.0 * (peaks[10_000_000] - peaks[1000]) / peaks[1000]))


def main(argv):
    if len(argv) < 5:
        sys.exit(__doc__)
    ploskvin, count, runs, work = os.path.abspath(argv[1]), int(argv[2]), int(argv[3]), argv[4]
    directory = prepare_ploskvin_dir(work, "run", count)
    make_points(count, os.path.join(directory, "latlon.txt"), latlon=True)
    pgm = os.path.join(directory, "egm96-15.pgm")
    if not os.path.exists(pgm):
        subprocess.run([sys.executable, os.path.join(PROVENANCE, "gtx_to_pgm.py"), GTX, pgm],
                       check=True, stdout=subprocess.DEVNULL)
    empty = os.devnull

    # Name, command, standard input, standard output, and the results file the tool opens
    # itself (ploskvin), if any.
    tools = [
        ("ploskvin spline", [ploskvin], "answers2.txt", "console2.txt", "results2.txt"),
        ("ploskvin bilinear", [ploskvin], "answers1.txt", "console1.txt", "results1.txt"),
        ("cct vgridshift", ["cct", "-c", "3,2", "-z", "0", "-t", "0", "+proj=vgridshift",
                            "+grids=egm96_15.gtx", "+multiplier=1", "points.txt"], empty, "cct.txt", None),
        ("GeoidEval cubic", ["GeoidEval", "-d", directory, "-n", "egm96-15", "-c"] + AREA +
         ["--input-file", "latlon.txt"], empty, "geoideval.txt", None),
        ("cat", ["cat", "points.txt"], empty, "cat.txt", None),
    ]
    seconds = {name: [] for name, *_ in tools}
    peak = {name: 0 for name, *_ in tools}
    for _ in range(runs):
        for name, command, stdin, stdout, results in tools:
            stdin_path = stdin if os.path.isabs(stdin) else os.path.join(directory, stdin)
            # Every tool writes into a new, empty file: the others' standard output is opened
            # (emptied) before the clock starts, so ploskvin's results file of the round
            # before is removed before it starts, not emptied by ploskvin on the clock.
            if results is not None and os.path.exists(os.path.join(directory, results)):
                os.remove(os.path.join(directory, results))
            wall, rss = run_once(command, directory, stdin_path, os.path.join(directory, stdout))
            seconds[name].append(wall)
            peak[name] = max(peak[name], rss)

    median = {name: statistics.median(values) for name, values in seconds.items()}
    rate = {name: count / median[name] for name in median}
    ours = "ploskvin spline"
    print("%d points, %d alternated rounds, medians; %s, %s" %
          (count, runs, platform.machine(), cpu_model()))
    print("%-18s %10s %14s %10s %16s %18s" %
          ("tool", "seconds", "points/s", "peak MiB", "spline/this", "bilinear/this"))
    for name, *_ in tools:
        print("%-18s %10.3f %14s %10.1f %15.2fx %17.2fx" %
              (name, median[name], "{:,.0f}".format(rate[name]), peak[name] / 1024.0,
               rate[ours] / rate[name], rate["ploskvin bilinear"] / rate[name]))
    faster_peer = max(rate["cct vgridshift"], rate["GeoidEval cubic"])
    print("spline run / faster peer: %.1fx" % (rate[ours] / faster_peer))
    # The same ratio round by round: the tools of one round run seconds apart, so a drift of
    # the machine's speed over the rounds moves it less than the ratio of the medians.
    per_round = [min(seconds["cct vgridshift"][k], seconds["GeoidEval cubic"][k]) / seconds[ours][k]
                 for k in range(runs)]
    print("spline run / faster peer, round by round: median %.1fx (%.1fx to %.1fx)" %
          (statistics.median(per_round), min(per_round), max(per_round)))

    if "--memory-check" in argv[5:]:
        memory_check(ploskvin, work)


def cpu_model():
    try:
        with open("/proc/cpuinfo") as info:
            for line in info:
                if line.startswith("model name"):
                    return line.split(":", 1)[1].strip()
    except OSError:
        pass
    return "unknown CPU"


if __name__ == "__main__":
    main(sys.argv)
