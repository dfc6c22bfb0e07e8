#!/usr/bin/env python3
"""Makes the table of PROJ's values of Slovenia's height surfaces that the tests compare with:
for each shipped model, the four corners, nodes on each bound and inside, random points on
each bound and inside (a fixed seed), and points just outside, each given to PROJ 9.1's
`cct +proj=vgridshift +grids=FILE +multiplier=1` (Debian 12: proj-bin) with height 0, so that
cct's third number is the surface's value there; "outside" where cct finds no value.

    tools/make-surface-table.py > tests/prep/surfaces/cct_values.txt

Coordinates are written with 12 decimals (14 significant digits): cct's own number reading
is exact to the last bit only up to 15 digits, so cct and the tests read the same doubles.
"""
import os
import random
import subprocess
import sys

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
MODELS = ["si_gurs_SLO-VRP2016-Koper.tif", "si_gurs_SLO-VTP2024.tif"]
# Both grids: 321 x 241 nodes, 13..17 E in steps of 0.0125, 45..47 N in steps of 1/120.
WEST, SOUTH, STEP_LON, STEP_LAT, COLUMNS, ROWS = 13.0, 45.0, 0.0125, 1.0 / 120, 321, 241
EAST, NORTH = WEST + STEP_LON * (COLUMNS - 1), SOUTH + STEP_LAT * (ROWS - 1)


def points(rng):
    """(label, longitude, latitude) in degrees."""
    made = [("corner", x, y) for x in (WEST, EAST) for y in (SOUTH, NORTH)]
    for _ in range(3):
        made.append(("west bound", WEST, rng.uniform(SOUTH, NORTH)))
        made.append(("east bound", EAST, rng.uniform(SOUTH, NORTH)))
        made.append(("south bound", rng.uniform(WEST, EAST), SOUTH))
        made.append(("north bound", rng.uniform(WEST, EAST), NORTH))
    made.append(("node on west bound", WEST, SOUTH + STEP_LAT * rng.randrange(1, ROWS - 1)))
    made.append(("node on east bound", EAST, SOUTH + STEP_LAT * rng.randrange(1, ROWS - 1)))
    made.append(("node on south bound", WEST + STEP_LON * rng.randrange(1, COLUMNS - 1), SOUTH))
    made.append(("node on north bound", WEST + STEP_LON * rng.randrange(1, COLUMNS - 1), NORTH))
    for _ in range(12):
        made.append(("node", WEST + STEP_LON * rng.randrange(1, COLUMNS - 1), SOUTH + STEP_LAT * rng.randrange(1, ROWS - 1)))
    for _ in range(40):
        made.append(("random", rng.uniform(WEST, EAST), rng.uniform(SOUTH, NORTH)))
    for x, y in ((WEST - 1e-9, 46.0), (EAST + 1e-9, 46.0), (14.5, SOUTH - 1e-9), (14.5, NORTH + 1e-9),
                 (12.5, 46.0), (14.5, 47.5), (EAST + 1e-9, NORTH + 1e-9)):
        made.append(("outside", x, y))
    return made


def main():
    rng = random.Random(29)
    print("# PROJ's values of the shipped height surfaces: FILE LONGITUDE LATITUDE VALUE|outside LABEL")
    print("# Made by tools/make-surface-table.py with " + subprocess.run(
        ["dpkg-query", "-W", "-f=proj-bin ${Version}", "proj-bin"], capture_output=True, text=True).stdout +
        ": cct -d 15 +proj=vgridshift +grids=FILE +multiplier=1, height 0.")
    table = points(rng)
    # Two small test grids (9 x 9 nodes, from a coarse copy of the quasi-geoid): the same nodes
    # written pixel-is-point and pixel-is-area, which PROJ moves half a cell.
    coarse = [("random", rng.uniform(13.3, 16.7), rng.uniform(45.2, 46.8)) for _ in range(10)]
    runs = [(model, os.path.join(ROOT, "data", "models", model), table) for model in MODELS]
    runs += [(name, os.path.join(ROOT, "tests", "prep", "surfaces", name), coarse)
             for name in ("coarse_point.tif", "coarse_area.tif")]
    for model, path, chosen in runs:
        for label, x, y in chosen:
            lon, lat = "%.12f" % x, "%.12f" % y
            out = subprocess.run(["cct", "-d", "15", "+proj=vgridshift", "+grids=" + path, "+multiplier=1"],
                                 input="%s %s 0 0\n" % (lon, lat), capture_output=True, text=True, check=True).stdout
            words = out.split()
            if out.startswith("#"):
                value = "outside"
                if "outside grid" not in out:
                    sys.exit("cct: " + out)
            else:
                value = words[2]
            print(model, lon, lat, value, label.replace(" ", "_"))


if __name__ == "__main__":
    main()
