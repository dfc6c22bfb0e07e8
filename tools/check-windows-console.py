#!/usr/bin/env python3
"""Drives the Windows programs through a Wine console (a pseudo-terminal), answering
each prompt once it is shown, as a user types: checks that console input is read as
typed, that Ctrl-Z at the start of an answer ends the console input and that a Ctrl-Z
inside an answer is a byte of it; that names typed with c, s and z with caron reach the
file system as typed under the console code pages 437, 852, 1250 and 65001 (set with
chcp, as a user does), and are shown as typed in a diagnostic; that the menu answer
keeps its rules; that a path in double quotes names the file; that ploskvin-prep.exe,
typed into cmd, takes such names as arguments; that ploskvin-prep's messages show their
letters (a name with c with caron from a Windows-1250 export, a grid file named with c, s
and z with caron) under the code pages 852 and 1250; that ploskvin-prep speaks Slovenian,
with c, s and z with caron shown right, under the code pages 852, 1250 and 65001, asked for
with --lang sl and taken from a Slovenian system (Wine in the locale sl_SI.UTF-8); and that
the double-click starter keeps the window open at the end until a key is pressed.

usage: check-windows-console.py FOLDER
FOLDER holds ploskvin.exe, ploskvin-prep.exe and ZAZENI_PLOSKVIN.bat (an unpacked
Windows package).
Environment: WINE (default /usr/lib/wine/wine64), WINEPREFIX as for the tests.
"""
import os
import pty
import re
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
RETRY = b"Podaj 1 ali 2 ! Ponovi --!"
CTRL_Z = b"\x1a"
CODE_PAGES = (437, 852, 1250, 65001)
POINTS_NAME = "točke_šž.txt"
RESULTS_NAME = "rezultati_žaba.txt"
GRID_NAME = "mreža_čšž.grd"
# A Slovenian Excel export (Windows-1250, CR LF, decimal commas, a height column).
EXPORT_NAME = "izvoz.csv"
EXPORT = "Točka;Širina;Dolžina;h\r\nČRNOMELJ;45,5711;15,1889;152,310\r\nT2;46,06;14,51;300,100\r\n".encode("cp1250")
GEOID_SOURCE = "/usr/share/proj/egm96_15.gtx"
# A Slovenian system, as Wine's programs see it: the interface language sl-SI.
SLOVENIAN_LOCALE = "sl_SI.UTF-8"  # from Debian's proj-data


def windows_path(path):
    """The path under which Wine's programs reach a Linux path (drive Z:)."""
    return "Z:" + os.path.abspath(path).replace("/", "\\")


def plain(shown):
    """What the terminal shows, without its control sequences: Wine's console moves the
    cursor over a blank instead of writing it, and hides and shows the cursor around text."""
    shown = re.sub(rb"\x1b\[K\x1b\[(\d+)C", lambda match: b" " * int(match.group(1)), shown)
    return re.sub(rb"\x1b\[[?0-9;]*[A-Za-z]", b"", shown)


def typed(text):
    """What a UTF-8 terminal sends for the text and the Enter key."""
    return text.encode("utf-8") + b"\r"


def run(command, workdir, steps, locale=None):
    """Runs the command on a terminal. Steps are (shown text, answer, pause) triples: the
    answer is typed once the text has been shown after the previous answer; with pause, only
    after a pause of two seconds. Returns the exit status, everything the terminal showed,
    and for each pause whether the program was still running at its end."""
    wine = os.environ.get("WINE", "/usr/lib/wine/wine64")
    leader, follower = pty.openpty()
    # The terminal in raw mode from the start, as Wine sets it once the program reads: a
    # carriage return stays one, and Ctrl-Z reaches the program instead of suspending it.
    subprocess.run(["stty", "raw"], stdin=follower, check=True)
    # The terminal speaks UTF-8: Wine's console reads it, and writes to it, in the locale's
    # character set.
    environment = dict(os.environ, LC_ALL=locale or "C.UTF-8")
    child = subprocess.Popen([wine] + command, stdin=follower, stdout=follower, stderr=follower,
                             cwd=workdir, start_new_session=True, env=environment)
    os.close(follower)
    shown = b""
    since = 0
    waited = []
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
        if pending and pending[0][0] in plain(shown[since:]):
            expected, answer, pause = pending.pop(0)
            if pause:
                time.sleep(2)
                waited.append(child.poll() is None)
            since = len(shown)
            os.write(leader, answer)
        if child.poll() is not None and not ready:
            break
    try:
        status = child.wait(timeout=max(1, deadline - time.monotonic()))
    except subprocess.TimeoutExpired:
        child.kill()
        status = None
    os.close(leader)
    return status, shown, waited


def golden(method):
    with open(os.path.join(ROOT, "tests", "run", "golden", f"towns_{method}.txt"), "rb") as file:
        return file.read()


def read(path):
    if not os.path.exists(path):
        return None
    with open(path, "rb") as file:
        return file.read()


def ploskvin_cases(folder):
    program = os.path.join(folder, "ploskvin.exe")
    spline = golden("spline")
    plain = [program]

    def under(code_page):
        # chcp sets both console code pages, as a user types it before starting the program.
        return ["cmd", "/c", f"chcp {code_page} >nul & {windows_path(program)}"]

    cases = [
        ("answers typed at the prompts", plain,
         [(MENU, b"2\r"), (POINTS, b"towns.txt\r"), (RESULTS, b"r.txt\r")],
         0, [], {"r.txt": spline}),
        ("Ctrl-Z at the start of an answer ends the console input", plain,
         [(MENU, b"2\r"), (POINTS, CTRL_Z + b"\r")],
         2, [b"(unit = 5, file = 'stdin')"], {}),
        ("Ctrl-Z inside an answer is a byte of it", plain,
         [(MENU, b"2\r"), (POINTS, b"to" + CTRL_Z + b"wns.txt\r"), (RESULTS, b"r.txt\r")],
         2, [b"Cannot open file 'to\x1awns.txt'"], {}),
    ]
    for code_page in CODE_PAGES:
        cases += [
            (f"names with c, s and z with caron typed under code page {code_page}", under(code_page),
             [(MENU, b"2\r"), (POINTS, typed(POINTS_NAME)), (RESULTS, typed(RESULTS_NAME))],
             0, [], {RESULTS_NAME: spline}),
            (f"a missing name is shown as typed under code page {code_page}", under(code_page),
             [(MENU, b"2\r"), (POINTS, typed("manjka_čšž.txt")), (RESULTS, typed(RESULTS_NAME))],
             2, ["Cannot open file 'manjka_čšž.txt'".encode("utf-8")], {RESULTS_NAME: None}),
        ]
    cases += [
        ("a menu answer beginning with a letter beyond ASCII is refused", under(437),
         [(MENU, typed("č")), (MENU, b"1\r"), (POINTS, b"towns.txt\r"), (RESULTS, b"r.txt\r")],
         0, [RETRY], {"r.txt": golden("bilinear")}),
        # Explorer's "Copy as path" gives the whole path in double quotes.
        ("paths pasted in double quotes", under(437),
         [(MENU, b"2\r"), (POINTS, typed('"' + "{workdir}\\" + POINTS_NAME + '"')),
          (RESULTS, typed('"' + RESULTS_NAME + '"'))],
         0, [], {RESULTS_NAME: spline}),
    ]
    return [(label, command, [(shown, answer, False) for shown, answer in steps], status, texts, files)
            for label, command, steps, status, texts, files in cases]


def prep_cases(folder):
    prep = windows_path(os.path.join(folder, "ploskvin-prep.exe"))
    cases = []
    for code_page in CODE_PAGES:
        # Typed into cmd, one command at a time; the exit status is shown by the next line.
        steps = [(b">", f"chcp {code_page}\r".encode(), False),
                 (b"Active code page", typed(f"{prep} check-points {POINTS_NAME} --grid {GRID_NAME}"), False),
                 (b"records:", b"echo status=%errorlevel%\r", False),
                 (b"status=", typed(f"{prep} check-grid {GRID_NAME}"), False),
                 (b"reads as meant", b"echo status=%errorlevel%\r", False),
                 (b"status=", b"exit\r", False)]
        cases.append((f"ploskvin-prep.exe with names beyond ASCII typed into cmd under code page {code_page}",
                      ["cmd"], steps, 0,
                      [b"24 records: 22 points interpolated, 2 outside, 0 warnings", b"status=1",
                       b"the grid reads as meant", b"status=0"], {}))
    return cases


def letters_cases(folder):
    """ploskvin-prep's messages show their letters (a name with č from a file, a file name
    with č, š and ž) under the code pages 852 and 1250."""
    prep = windows_path(os.path.join(folder, "ploskvin-prep.exe"))
    cases = []
    for code_page in (852, 1250):
        steps = [(b">", f"chcp {code_page}\r".encode()),
                 (b"Active code page", typed(f"{prep} convert-points {EXPORT_NAME} tocke.txt")),
                 (b"wrote tocke.txt", b"echo status=%errorlevel%\r")]
        texts = ["line 2: the name 'ČRNOMELJ' is written 'CRNOMELJ'".encode(),
                 "line 1: a header line, left out: 'Točka;Širina;Dolžina;h'".encode(), b"status=0"]
        files = {"tocke.txt": b"CRNOME 45.5711 15.1889\r\nT2 46.06 14.51\r\n"}
        if os.path.exists(GEOID_SOURCE):
            steps += [(b"status=", typed(f"{prep} make-grid {windows_path(GEOID_SOURCE)} --out čšž.grd")),
                      ("wrote čšž.grd".encode(), b"exit\r")]
            texts.append("wrote čšž.grd".encode())
            files["čšž.grd"] = True  # made by make-grid: only that it is there
        else:
            print(f"(no {GEOID_SOURCE}: make-grid with a name beyond ASCII not typed)")
            steps.append((b"status=", b"exit\r"))
        cases.append((f"ploskvin-prep.exe shows letters beyond ASCII under code page {code_page}",
                      ["cmd"], [(shown, answer, False) for shown, answer in steps], 0, texts, files))
    return cases


def slovenian_cases(folder):
    """ploskvin-prep's messages in Slovenian, with c, s and z with caron shown as written, under
    the code pages 852, 1250 and 65001: asked for with --lang sl, and taken from the system's
    language (Wine gives its programs the interface language of the locale it runs in)."""
    prep = windows_path(os.path.join(folder, "ploskvin-prep.exe"))
    # (each text short enough not to be wrapped by the console's 80 columns)
    texts = ["'GRAZ' 47.0707 15.4395 je zunaj mreže".encode(),
             "24 zapisov: 22 točk interpoliranih, 2 zunaj mreže, 0 opozoril".encode(), b"status=1",
             "višine: 43.187 do 48.791 m".encode(), "mreža se prebere, kot je mišljena".encode(), b"status=0"]
    cases = []
    for code_page, language, locale in ((852, " --lang sl", None), (1250, " --lang sl", None),
                                         (65001, " --lang sl", None), (852, "", SLOVENIAN_LOCALE)):
        steps = [(b">", f"chcp {code_page}\r".encode(), False),
                 (b"Active code page", typed(f"{prep} check-points {POINTS_NAME} --grid {GRID_NAME}{language}"), False),
                 ("opozoril".encode(), b"echo status=%errorlevel%\r", False),
                 (b"status=", typed(f"{prep} check-grid {GRID_NAME}{language}"), False),
                 ("mišljena".encode(), b"echo status=%errorlevel%\r", False),
                 (b"status=", b"exit\r", False)]
        how = "asked for with --lang sl" if language else "the system's language"
        cases.append((f"ploskvin-prep.exe speaks Slovenian ({how}) under code page {code_page}",
                      ["cmd"], steps, 0, texts, {}, locale))
    return cases


def starter_cases(folder):
    return [("the double-click starter keeps the window open until a key is pressed",
             ["cmd", "/c", "{workdir}\\ZAZENI_PLOSKVIN.bat"],
             [(MENU, b"2\r", False), (POINTS, b"towns.txt\r", False), (RESULTS, b"r.txt\r", False),
              (b"Interpoliram", b" ", True)],
             0, [], {"r.txt": golden("spline")})]


def check(folder, label, command, steps, expected_status, expected_texts, expected_files, locale=None):
    """Runs one case in a fresh folder. Returns whether it went as expected, and if not,
    what the terminal showed."""
    with tempfile.TemporaryDirectory() as workdir:
        for name in ("PLOSKVIN_min1x1.grd", "towns.txt"):
            shutil.copy(os.path.join(ROOT, "data", name), workdir)
        shutil.copy(os.path.join(ROOT, "data", "towns.txt"), os.path.join(workdir, POINTS_NAME))
        shutil.copy(os.path.join(ROOT, "data", "PLOSKVIN_min1x1.grd"), os.path.join(workdir, GRID_NAME))
        with open(os.path.join(workdir, EXPORT_NAME), "wb") as export:
            export.write(EXPORT)
        # The starter runs the program in its own folder, whatever the working directory.
        for name in ("ploskvin.exe", "ZAZENI_PLOSKVIN.bat"):
            shutil.copy(os.path.join(folder, name), workdir)
        before = set(os.listdir(workdir))
        command = [part.replace("{workdir}", windows_path(workdir)) for part in command]
        steps = [(shown, answer.replace(b"{workdir}", windows_path(workdir).encode()), pause)
                 for shown, answer, pause in steps]
        status, shown, waited = run(command, "/" if label.startswith("the double-click") else workdir, steps, locale)
        ok = status == expected_status and all(text in plain(shown) for text in expected_texts)
        # (content None: the file must not be there; True: it must be, whatever it holds)
        ok = ok and all(os.path.exists(os.path.join(workdir, name)) if content is True
                        else read(os.path.join(workdir, name)) == content for name, content in expected_files.items())
        # Nothing but the named files is created: no file under a name the user did not type.
        ok = ok and set(os.listdir(workdir)) - before <= set(expected_files)
        ok = ok and all(waited)
        report = "" if ok else (
            f"  exit status {status}; files: {sorted(os.listdir(workdir))}; still running at each pause: {waited}\n"
            + plain(shown).decode("utf-8", "replace")[-2000:])
        return ok, report


def main(argv):
    if len(argv) != 2:
        sys.exit(__doc__)
    folder = os.path.abspath(argv[1])
    failures = 0
    only = os.environ.get("PLOSKVIN_CONSOLE_CASES", "")  # a part of the labels, to run those alone
    cases = ploskvin_cases(folder) + prep_cases(folder) + letters_cases(folder) + slovenian_cases(folder) + starter_cases(folder)
    for case in [case for case in cases if only in case[0]]:
        label = case[0]
        # Under a loaded Wine a program now and then fails to start (cmd then says it cannot
        # recognize the command): a failed case gets one more try, and a real fault fails both.
        for attempt in (1, 2):
            ok, report = check(folder, *case)
            if ok:
                break
            print(f"FAILED {label}{' (first try)' if attempt == 1 else ''}\n{report}")
        if ok:
            print(f"ok     {label}{' (second try)' if attempt == 2 else ''}")
        else:
            failures += 1
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
