#!/usr/bin/env python3
"""Writes the seed corpus of every fuzz target into fuzz/corpus/<target>/, from the edge
cases the unit tests use. Run it again after changing the cases; the files are kept in
the repository so that a fuzz run needs nothing else."""
import os
import shutil
import struct

HERE = os.path.dirname(os.path.abspath(__file__))
CORPUS = os.path.join(HERE, "corpus")
MARK = b"\x00\x01\x02\x03"  # splits the whole-run input: console, points, grid


def write(target, cases):
    folder = os.path.join(CORPUS, target)
    shutil.rmtree(folder, ignore_errors=True)
    os.makedirs(folder)
    for number, case in enumerate(cases, 1):
        with open(os.path.join(folder, "seed-%03d" % number), "wb") as out:
            out.write(case)


# Point records as the reader tests and the whole-run tests write them.
POINT_RECORDS = [
    b"T1 46.05 14.51\n", b"T1,46.05,14.51\n", b"T1;46.05;14.51\n", b"T1\t46.05\t14.51\n",
    b"T1 , 46.05 , 14.51\n", b"T1\n46.05\n14.51\nT2 1 2\n", b"T1 46.05 14.51 T2 46 14\n",
    b"\n\n  \nT1 1 2\n", b"T1 46.05 14.51\r\n", b"T1\r46.05\r14.51\r", b"T1,,14.51\n",
    b"T1 46.05 / 9\n", b",T 1 2\n", b"T1 2*46.05\n", b"3*X\n", b"3* \n", b"A/B 1 2\n", b"A,B 1 2\n",
    b"ABCDEFGH 1 2\n", b"123 1 2\n", b"12AB 1 2\n", b"'A B' 1 2\n", b"'A''B' 1 2\n", b"'AB'C 1 2\n",
    b"\"A'B\" 1 2\n", b"'A\nB' 1 2\n", b"T1 46.05\n;14.51\n", b"T1 46.05\n,14.51\n", b"/ 1 2\n",
    b"T 46,05 14,51\n", b"X 1.5D0 1.5q0\n", b"X 15E-1 0.15e+1\n", b"X 1.5+0 1.5-3\n", b"X +.5 5.\n",
    b"X 46.05N 1\n", b"X 1.5e\n", b"X 1.5e+\n", b"X 1.5.3 1\n", b"X . 1\n", b"X 0*5\n",
    b"X 1e400 -1e400\n", b"X 1e-400 4.9e-324\n", b"X INF -Infinity\n", b"X nan NaN()\n",
    b"X INFX 1\n", b"X 1 2", b"X", b"X 46.1", b"X 1 2/", b"X 999999999*1 2\n", b"X 2*\n",
    b"X nan(abc 1\n", b"\xef\xbb\xbfT1 46 14\n", b"T\x00 46 14\n", b"\xc5\xbdALEC 46.5 15.5\n",
    b"T1 46.05 14.51\nT2 46.1 14.6\n", b"X 0 0\n", b"X -0.0 15\n",
]


def point_list():
    cases = [b"\x00" + record for record in POINT_RECORDS]
    # The generator's own inputs: the byte after the first steers it.
    for steer in (b"\x01\x05\x11\x22\x33\x44\x55\x66\x77\x88\x99\xaa\xbb\xcc\xdd\xee\xff" * 3,
                  b"\x01" + bytes(range(1, 120)), b"\x01" + bytes(range(255, 100, -1))):
        cases.append(steer)
    return cases


def grid_rows():
    with open(os.path.join(HERE, "..", "data", "PLOSKVIN_min1x1.grd"), "rb") as grid:
        lines = grid.read().split(b"\n")
    first_row = b"\n".join(lines[1:26]) + b"\n"
    cases = [b"\x00" + first_row, b"\x00241*0.5\n", b"\x00300*0.5\n", b"\x00120*46.1 121*47.3\n",
             b"\x00" + first_row[:200], b"\x001 2 3\n", b"\x00" + b"1," * 240 + b"1\n", b"\x00,,5 /\n",
             b"\x00 1e400 -1e-400 nan inf 3*\n"]
    cases.append(b"\x01" + bytes(range(1, 250)))
    return cases


def console():
    answers = [b"1\n", b"2\nt.txt\nr.txt\n", b" 1\n\n3\n\r\n1abc\nt.txt\nr.txt\n", b"a\rb\r\nc",
               b"\r\r\n", b"t.txt   \n", b"  lead.txt\n", b"1", b"", b"x" * 40 + b"\n"]
    return [bytes([width]) + answer for width in (0, 1, 5, 7) for answer in answers]


def fixed():
    cases = []

    def case(value, width, decimals):
        bits = struct.pack("<d", value)
        cases.append(bits + b"\x01" + struct.pack("<H", width + 2) + b"\x01" + struct.pack("<H", decimals))

    for value, width, decimals in [
            (0.0, 8, 3), (0.5, 8, 3), (-0.5, 7, 3), (-0.0004, 8, 3), (123.4567, 7, 3), (1000.0, 7, 3),
            (-100.0, 7, 3), (-2000.0, 11, 6), (0.0625, 8, 3), (0.1875, 8, 3), (47.12345, 10, 4),
            (46.05, 11, 6), (999.989990234375, 10, 4), (9.9996, 7, 3), (-99.9994, 7, 3), (1.0005, 8, 3),
            (-0.0, 8, 3), (-0.0002, 11, 6), (float("inf"), 8, 3), (float("-inf"), 8, 3),
            (float("nan"), 8, 3), (float("inf"), 3, 1), (float("-inf"), 3, 1), (5e-324, 30, 20),
            (1.7976931348623157e308, 30, 3), (3.0, 4, 0), (0.3, 2, 0), (2.5, 3, 0)]:
        case(value, width, decimals)
    return cases


def flat_grid(value=b"45.5"):
    return b"45.0 47.0 13.0 17.0\n" + (b"241*" + value + b"\n") * 121


def varied_grid():
    rows = b""
    for row in range(121):
        rows += b"120*%d.%d 121*%d.5\n" % (45 + row % 3, row % 10, 46 + row % 2)
    return b"45 47 13 17\n" + rows


def whole_run():
    bilinear = b"1\nt.txt\nr.txt\n"
    spline = b"2\nt.txt\nr.txt\n"
    with open(os.path.join(HERE, "..", "data", "towns.txt"), "rb") as towns_file:
        towns = towns_file.read()
    runs = [
        (bilinear, b"A 46.5 15.0\nABCDE 46.25 14.75\nABCDEF 45.5 16.0\n", flat_grid()),
        (spline, towns[:300], varied_grid()),
        (spline, b"S 45.0 15.0\nN 47 15\nW 46 13\nE 46 17\nI inf 15\nJ 46 -Infinity\n", flat_grid()),
        (spline, b"S1 45.01 15\nS2 45.02 15\nN1 46.99 15\nW1 46 13.01\nE1 46 16.99\n", varied_grid()),
        (bilinear, b"X nan 15\nY 46 -NaN()\n", flat_grid()),
        (spline, b"A 46 15\nZ 0 15\nB 46 16\n", flat_grid()),
        (bilinear, b"P1 46.01 14.5\nP2 46.02 14.5\nP3 46.05N 14.5\nP4 46.1 14.6\n", flat_grid()),
        (bilinear, b"A 46 15\nB 46.5", flat_grid()),
        (spline, b"A 46.2 15.3\n", flat_grid(b"nan")),
        (spline, b"A 46.2 15.3\n", b"45.0 47.0 13.0 17.0\n241*45.5\n"),
        (b" 1\n\n3\n\r\n1abc\nt.txt\nr.txt\n", b"A 46.2 15.3\r\nB 46.3 15.4\r\n", flat_grid()),
        (b"2\nt.txt\nt.txt\n", b"A 46 15\n", flat_grid()),
        (b"2\nPLOSKVIN_min1x1.grd\nr.txt\n", b"A 46 15\n", flat_grid()),
        (b"2\nmissing.txt\nr.txt\n", b"A 46 15\n", flat_grid()),
        (b"2\nt.txt\n", b"A 46 15\n", flat_grid()),
        (spline, b"A 46.2 15.3\nB 46.3 15.4\n", b"45.0 47.0 13.0 17.0\n" + b"241*1e39\n" * 121),
    ]
    return [console_bytes + MARK + points + MARK + grid for console_bytes, points, grid in runs]



# ploskvin-prep's geoid sources: a file name byte, a length L (little-endian) of bytes that
# repeat the last 8 of the given ones, then the file's first bytes.
def gtx_header(lat, lon, dlat, dlon, rows, columns):
    return struct.pack(">ddddii", lat, lon, dlat, dlon, rows, columns)


def pgm_header(n, offset=b"-108", scale=b"0.003"):
    return (b"P5\n# Description test\n# Offset " + offset + b"\n# Scale " + scale + b"\n" +
            b"%d %d\n65535\n" % (360 * n, 180 * n + 1))


def source(name, head, total):
    return bytes([name]) + struct.pack("<I", total - len(head)) + head


def geoid_sources():
    pgm, gtx, other = 0, 1, 2
    floats45 = struct.pack(">ff", 45.0, 45.5)
    pixels45 = struct.pack(">HHHH", 51000, 51001, 51002, 51003)  # -108 + 0.003 x pixel: 45 m
    regional = gtx_header(44, 12, 0.5, 0.5, 9, 13) + b"".join(
        struct.pack(">f", 44 + 0.1 * r + 0.05 * c) for r in range(9) for c in range(13))
    cases = [
        source(gtx, regional, len(regional)),
        source(gtx, gtx_header(44.9, 12.9, 1 / 60, 1 / 60, 133, 253) + floats45, 40 + 4 * 133 * 253),
        source(gtx, gtx_header(-90, -180, 1, 1, 181, 361) + floats45, 40 + 4 * 181 * 361),
        source(gtx, gtx_header(-90, 0, 2, 2, 91, 180) + floats45, 40 + 4 * 91 * 180),
        source(gtx, gtx_header(44, 12, 0.07, 0.09, 45, 71) + floats45, 40 + 4 * 45 * 71),
        source(gtx, gtx_header(44, 12, 0.5, 0.5, 9, 13) + struct.pack(">ff", 3e38, -88.8888), 40 + 4 * 9 * 13),
        source(pgm, pgm_header(1) + pixels45, len(pgm_header(1)) + 2 * 360 * 181),
        source(pgm, pgm_header(2) + pixels45, len(pgm_header(2)) + 2 * 720 * 361),
        source(pgm, pgm_header(1, b"nan", b"0") + pixels45, len(pgm_header(1, b"nan", b"0")) + 2 * 360 * 181),
        source(pgm, pgm_header(6000), 4096),
        source(pgm, b"P5\n4 4\n255\n0123456789abcdef", 28),
        source(other, b"LJUBL 46.0511 14.5051\n", 22),
    ]
    return cases


# Angles: built from parts (first byte even: the bytes steer the parts), or raw text (odd,
# then a byte whose lowest bit takes the comma as decimal mark).
def angles():
    cases = [bytes([0]) + bytes(range(k, k + 40)) for k in (1, 50, 100, 150, 200)]
    texts = ["46\u00b003'04.5\"", "46\u00b0 03' 04.5\"", "46 03 04.5", "46-03-04.5", "46:03:04.5",
             "46 03.075", "46.0511", "-14.5", "N46.05", "14.5E", "W14.5", "46\u00ba03\u203204\u2033",
             "46 03 " + "1" * 400, "S46", "46''", "1.5.3", "E N 4"]
    cases += [b"\x01\x00" + text.encode() for text in texts]
    cases += [b"\x01\x01" + text.encode() for text in ("46,0511", "46 03,5", "46\u00b003'04,5\"")]
    return cases


# Grid texts as check-grid reads them: the first byte's lowest bit adds a source of the area.
def grid_texts():
    with open(os.path.join(HERE, "..", "data", "PLOSKVIN_min1x1.grd"), "rb") as grid:
        sample = grid.read()
    lines = sample.split(b"\n")
    compact = b"45.0 47.0 13.0 17.0\n" + b"".join(b"241*%.1f\n" % (45 + row / 100) for row in range(121))
    cases = [b"\x01" + sample,
             b"\x00" + compact, b"\x01" + compact,
             b"\x01nan nan nan nan\n" + compact[20:],
             b"\x011e300 1e300 1e300 1e300\n" + compact[20:],
             b"\x01-inf 47 inf 17\n" + compact[20:],
             b"\x00" + b"\n".join(lines[:60]),
             b"\x00" + b"\n".join(lines[:60]).replace(b".", b",", 30),
             b"\x0045.0 47.0 13.0 17.0\n29161*45.5\n",
             b"\x0145.0 47.0 13.0 17.0\n29161*45.5\n"]
    return cases

# Exports as surveyors make them: the first byte's lowest bit says the plane coordinates are
# D96/TM.
def exports():
    texts = [
        ("Točka;Širina;Dolžina;h\r\nLJUBLJANA;46,0511;14,5051;345,678\r\nČRNOMELJ;45,5711;15,1889;200,5\r\n"
         "ŠKOFJA LOKA;46,1655;14,3064;\r\n", "cp1250", 0),
        ("\ufeffPoint,Latitude,Longitude,Ellipsoidal height,Code\nGPS1,46°03'04.0\"N,14°30'18.4\"E,345.678,stake\n"
         "GPS2,N46 33 16.9,E15 38 45.2,320.120,\n", "utf-8", 0),
        ("T1;46,05;14,50;stabiliziran\nT2;46,06;14,51;\nT3;46,07;14,52;\n", "utf-8", 0),
        ("T1\t46.05\t14.50\t300.12\n\t46.06\t14.6\n'NOVO MESTO' 45.80 15.17\n", "utf-8", 0),
        ("Ime,e,n,H\nT1,462000,101000,300\nT2,500000.5,95000.25,12\n", "utf-8", 0),
        ("T1 462000 101000\nT2 5462000 5101000\n", "utf-8", 1),
        ("Tocka;Fi;Lambda\r\nMARIB;46,5547;15,6459\r\n", "utf-16", 0),
        ("name,lat,lon\nT1,E14.5,N46.05\nT2,W46.05,14\nT3,0,14\n", "utf-8", 0),
    ]
    return [bytes([flag]) + text.encode(encoding) for text, encoding, flag in texts]


def surfaces():
    """A byte for the kind asked (0: quasi-geoid, 1: offsets), then the small GeoTIFFs and XYZ
    grids of the surface tests (the shipped models are too large to mutate quickly)."""
    fixtures = os.path.join(HERE, "..", "tests", "prep", "surfaces")
    cases = []
    for name in sorted(os.listdir(fixtures)):
        if name.endswith(".tif"):
            with open(os.path.join(fixtures, name), "rb") as tif:
                cases.append(b"\x00" + tif.read())
    grid = b"13 47 1.5\n15 47 2.5\n17 47 3.5\n13 46 1.0\n15 46 2.0\n17 46 3.0\n13 45 0.5\n15 45 1.5\n17 45 2.5\n"
    cases += [b"\x00" + grid, b"\x01X\tY\tZ\r\n" + grid.replace(b" ", b"\t").replace(b"\n", b"\r\n"),
              b"\x00" + grid[:-5], b"\x00" + grid + b"15 46 2.0\n", b"\x00" + grid.replace(b"15 46 2.0", b"15.0001 46 2.0"),
              b"\x00" + grid.replace(b"15 46 2.0\n", b""), b"\x00" + grid.replace(b"2.0", b"nan")]
    return cases


write("fuzz_read_list_point", point_list())
write("fuzz_read_list_row", grid_rows())
write("fuzz_console_field", console())
write("fuzz_fixed_field", fixed())
write("fuzz_whole_run", whole_run())
write("fuzz_geoid_source", geoid_sources())
write("fuzz_angle", angles())
write("fuzz_check_grid", grid_texts())
write("fuzz_exports", exports())
write("fuzz_surfaces", surfaces())
