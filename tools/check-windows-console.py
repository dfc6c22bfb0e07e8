#!/usr/bin/env python3
"""Drives the Windows program through a Wine console (a pseudo-terminal), answering
each prompt once it is shown, as a user types: checks that console input is read as
typed, that Ctrl-Z at the start of an answer ends the console input, and that a Ctrl-Z
inside an answer is a byte of it.

usage: check-windows-console.py PROGRAM.exe
Environment: WINE (default /usr/lib/wine/wine64), WINEPREFIX as for the tests.
"""
import os
import pty
import select
import shutil
import subprocess
import sys
import tempfile
import time

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
MENU = b"Podaj zeljeno interpolacijo"
POINTS = b"VHODNE datoteke"
RESULTS = b"IZHODNE datoteke"
CTRL_Z = b"\x1a"


def run(program, workdir, steps):
    """Runs the program on a terminal; steps are (shown text, answer) pairs. Returns the
    exit status and everything the terminal showed."""
    wine = os.environ.get("WINE", "/usr/lib/wine/wine64")
    leader, follower = pty.openpty()
    # The terminal in raw mode from the start, as Wine sets it once the program reads: a
    # carriage return stays one, and Ctrl-Z reaches the program instead of suspending it.
    subprocess.run(["stty", "raw"], stdin=follower, check=True)
    child = subprocess.Popen([wine, program], stdin=follower, stdout=follower, stderr=follower,
                             cwd=workdir, start_new_session=True)
    os.close(follower)
    shown = b""
    deadline = time.monotonic() + 60
    pending = list(steps)
    while time.monotonic() < deadline:
        ready, _, _ = select.select([leader], [], [], 0.2)
        if ready:
            try:
                data = os.read(leader, 4096)
            except OSError:
                break
            if not data:
                break
            shown += data
        if pending and pending[0][0] in shown:
            os.write(leader, pending.pop(0)[1])
        if child.poll() is not None and not ready:
            break
    try:
        status = child.wait(timeout=max(1, deadline - time.monotonic()))
    except subprocess.TimeoutExpired:
        child.kill()
        status = None
    os.close(leader)
    return status, shown


def main(argv):
    if len(argv) != 2:
        sys.exit(__doc__)
    program = os.path.abspath(argv[1])
    failures = 0
    cases = [
        ("answers typed at the prompts", [(MENU, b"2\r"), (POINTS, b"towns.txt\r"), (RESULTS, b"r.txt\r")],
         0, None),
        ("Ctrl-Z at the start of an answer ends the console input", [(MENU, b"2\r"), (POINTS, CTRL_Z + b"\r")],
         2, b"(unit = 5, file = 'stdin')"),
        ("Ctrl-Z inside an answer is a byte of it", [(MENU, b"2\r"), (POINTS, b"to" + CTRL_Z + b"wns.txt\r"),
                                                   (RESULTS, b"r.txt\r")],
         2, b"Cannot open file 'to\x1awns.txt'"),
    ]
    for label, steps, expected_status, expected_text in cases:
        with tempfile.TemporaryDirectory() as workdir:
            for name in ("PLOSKVIN_min1x1.grd", "towns.txt"):
                shutil.copy(os.path.join(ROOT, "data", name), workdir)
            status, shown = run(program, workdir, steps)
            ok = status == expected_status
            if expected_text is None:
                with open(os.path.join(ROOT, "tests", "golden", "towns_spline.txt"), "rb") as golden:
                    results = os.path.join(workdir, "r.txt")
                    ok = ok and os.path.exists(results) and open(results, "rb").read() == golden.read()
            else:
                ok = ok and expected_text in shown
            print(f"{'ok    ' if ok else 'FAILED'} {label} (exit status {status})")
            if not ok:
                failures += 1
                sys.stdout.write(shown.decode("latin-1")[-2000:] + "\n")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
