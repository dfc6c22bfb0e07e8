#!/usr/bin/env python3
"""Side-by-side throughput of ploskvin and the tools a surveyor would use instead.

On COUNT random points inside Slovenia's box (fixed seed), each tool reads a regular
file and writes a regular file:
  ploskvin  spline and bilinear, the console answers on standard input
  cct       -c 3,2 -z 0 -t 0 +proj=vgridshift +grids=egm96_15.gtx +multiplier=1
  GeoidEval cubic, its cache set to the area, on a PGM written from egm96_15.gtx
  cat       the points file copied: the floor for reading and writing the bytes
and, for heights (H = h - N) on the same points with an ellipsoidal height each:
  ploskvin-prep heights   name;lat;lon;h (an export with a header) to the same with N, H,
                          method and note added (--to egm2008, spline)
  GeoidEval --haetomsl    "lat lon h" to "lat lon H" (cubic, its cache set to the area)
and, for SVS2010 heights (H = h - N with Slovenia's quasi-geoid SLO-VRP2016/Koper, the
GeoTIFF shipped beside ploskvin-prep) on the same points:
  ploskvin-prep heights   the export to the same with N_SLO-VRP2016, H_SVS2010, method and
                          note added (the default, --from h --to svs2010; bilinear)
  cct vgridshift          "lat lon h" to "lon lat H t" (-c 2,1,3 -d 4 +proj=vgridshift
                          +grids=THE SAME GEOTIFF +multiplier=-1: cct adds N times the
                          multiplier, so -1 gives H = h - N, the same work)
The tools run in turn, round after round (alternated), and the table shows the median
wall time of the rounds, points per second, the peak resident memory, and ratios; the
last line takes the spline run against the faster peer in each round (median, lowest,
highest), which a drift of the machine's speed moves less.

usage: side_by_side.py PLOSKVIN COUNT RUNS WORKDIR [--memory-check]
  --memory-check   also runs ploskvin (spline) on 1,000 and 10,000,000 points, and
                   ploskvin-prep heights (to SVS2010) on 100,000 and 1,000,000 rows, and
                   compares their peak memory
ploskvin-prep is taken from beside PLOSKVIN.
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
QUASIGEOID = os.path.join(ROOT, "data", "models", "si_gurs_SLO-VRP2016-Koper.tif")
# Slovenia's box, as in make_points.py: south west north east
AREA = ["45.42", "13.37", "46.88", "16.61"]


def make_points(count, path, latlon=False):
    args = [sys.executable, os.path.join(PROVENANCE, "make_points.py"), str(count), path]
    if latlon:
        args.append("--latlon")
    subprocess.run(args, check=True)


def run_once(argv, cwd, stdin_path, stdout_path, allowed=(0,)):
    """Wall seconds and peak resident memory (KiB) of one run; fails on a non-zero status.

    GNU time starts the tool: a process keeps the peak memory of whatever it was before
    it started the tool, and time is small where this script is not."""
    peak_path = os.path.join(cwd, "peak.txt")
    with open(stdin_path, "rb") as stdin, open(stdout_path, "wb") as stdout:
        start = time.perf_counter()
        status = subprocess.call(["/usr/bin/time", "-f", "%M", "-o", peak_path] + argv,
                                 cwd=cwd, stdin=stdin, stdout=stdout)
        seconds = time.perf_counter() - start
    if status not in allowed:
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


def make_heights_files(points_path, export_path, hae_path):
    """The points with an ellipsoidal height each (300 m to 1299.999 m, from the line's
    number): as a Slovenian-style export with a header and as GeoidEval's "lat lon h"."""
    with open(points_path) as points, open(export_path, "w", newline="") as export, \
            open(hae_path, "w", newline="") as hae:
        export.write("name;lat;lon;h\r\n")
        for k, line in enumerate(points):
            name, lat, lon = line.split()
            h = "%d.%03d" % (300 + k % 1000, (k * 7) % 1000)
            export.write("%s;%s;%s;%s\r\n" % (name, lat, lon, h))
            hae.write("%s %s %s\n" % (lat, lon, h))


def heights_memory(prep, work):
    peaks = {}
    for count in (100_000, 1_000_000):
        directory = prepare_ploskvin_dir(work, "heights%d" % count, count)
        make_heights_files(os.path.join(directory, "points.txt"), os.path.join(directory, "export.csv"),
                           os.path.join(directory, "hae.txt"))
        # Status 1: make_points' box reaches 13.37 E, just west of the models' area of use.
        _, peaks[count] = run_once([prep, "heights", "export.csv", "out.csv", "--force"], directory, os.devnull,
                                   os.path.join(directory, "console.txt"), allowed=(0, 1))
        for name in ("points.txt", "export.csv", "hae.txt", "out.csv"):
            os.remove(os.path.join(directory, name))
    print("Peak memory, ploskvin-prep heights to SVS2010: %d KiB for 100,000 rows, %d KiB for 1,000,000 rows (%+.1f%%)"
          % (peaks[100_000], peaks[1_000_000], 100.0 * (peaks[1_000_000] - peaks[100_000]) / peaks[100_000]))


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
    make_heights_files(os.path.join(directory, "points.txt"), os.path.join(directory, "export.csv"),
                       os.path.join(directory, "hae.txt"))
    prep = os.path.join(os.path.dirname(ploskvin), "ploskvin-prep")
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
        ("prep heights", [prep, "heights", "export.csv", "heights.csv", "--to", "egm2008"], empty,
         "heights-console.txt", "heights.csv"),
        ("GeoidEval haetomsl", ["GeoidEval", "-d", directory, "-n", "egm96-15", "-c"] + AREA +
         ["--haetomsl", "--input-file", "hae.txt"], empty, "haetomsl.txt", None),
        ("prep svs2010", [prep, "heights", "export.csv", "svs2010.csv"], empty, "svs2010-console.txt",
         "svs2010.csv"),
        ("cct SLO-VRP2016", ["cct", "-d", "4", "-c", "2,1,3", "-t", "0", "+proj=vgridshift",
                             "+grids=" + QUASIGEOID, "+multiplier=-1", "hae.txt"], empty, "cct-svs2010.txt", None),
    ]
    # The heights pair is compared with each other, not in the points table.
    heights_tools = ("prep heights", "GeoidEval haetomsl")
    svs2010_tools = ("prep svs2010", "cct SLO-VRP2016")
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
            # ploskvin-prep's status 1 for SVS2010: make_points' box reaches 13.37 E, just west
            # of the models' area of use (13.38 E), and those rows carry a note.
            wall, rss = run_once(command, directory, stdin_path, os.path.join(directory, stdout),
                                 allowed=(0, 1) if name == "prep svs2010" else (0,))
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
        if name in heights_tools or name in svs2010_tools:
            continue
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

    print()
    print("Heights H = h - N on the same points (name;lat;lon;h with a header; GeoidEval: lat lon h)")
    print("%-18s %10s %14s %10s %16s" % ("tool", "seconds", "rows/s", "peak MiB", "heights/this"))
    for name in heights_tools:
        print("%-18s %10.3f %14s %10.1f %15.2fx" %
              (name, median[name], "{:,.0f}".format(rate[name]), peak[name] / 1024.0,
               rate["prep heights"] / rate[name]))
    per_round = [seconds["GeoidEval haetomsl"][k] / seconds["prep heights"][k] for k in range(runs)]
    print("heights / GeoidEval --haetomsl, round by round: median %.1fx (%.1fx to %.1fx)" %
          (statistics.median(per_round), min(per_round), max(per_round)))
    # Beside the program's own run over the same points: the reading of the export and the
    # writing of OUT are what heights adds to the interpolation.
    per_round = [seconds["prep heights"][k] / seconds[ours][k] for k in range(runs)]
    print("heights / ploskvin spline run, round by round: median %.2fx (%.2fx to %.2fx)" %
          (statistics.median(per_round), min(per_round), max(per_round)))

    print()
    print("SVS2010 heights H = h - N with SLO-VRP2016/Koper, the same GeoTIFF (cct: +multiplier=-1)")
    print("%-18s %10s %14s %10s %16s" % ("tool", "seconds", "rows/s", "peak MiB", "prep/this"))
    for name in svs2010_tools:
        print("%-18s %10.3f %14s %10.1f %15.2fx" %
              (name, median[name], "{:,.0f}".format(rate[name]), peak[name] / 1024.0,
               rate["prep svs2010"] / rate[name]))
    per_round = [seconds["cct SLO-VRP2016"][k] / seconds["prep svs2010"][k] for k in range(runs)]
    print("heights to SVS2010 / cct, round by round: median %.1fx (%.1fx to %.1fx)" %
          (statistics.median(per_round), min(per_round), max(per_round)))

    if "--memory-check" in argv[5:]:
        memory_check(ploskvin, work)
        heights_memory(prep, work)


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
