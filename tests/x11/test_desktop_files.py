"""Files through the real window: where Open, Save As, Import and Export
start (the job's folder, then the last folder used, remembered between
runs, else home; never the program's folder), the PDF a print proposes and
its columns, the recent files in the File menu, and a file dragged onto the
window from another program."""

import os
import re
import shutil
import subprocess
import time
import unittest

import xharness as xh
from xharness import coord_line

DRAG_SOURCE = os.environ.get("TSLINK_DRAG_SOURCE", "")


def coord_file(n):
    return b"".join(coord_line("P%d" % i, "C", "%d.5" % (1000 + i), "%d.25" % (2000 + i), "3") + b"\r\n"
                    for i in range(1, n + 1))


def write(path, data):
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "wb") as f:
        f.write(data)
    return path


def file_menu(d, win, downs):
    """Opens the File menu with the mouse and runs its `downs`-th item."""
    d.menu(win, downs, 20, 12)


IMPORT, EXPORT = 6, 7  # New, Open, Save, Save as..., Print, Import..., Export...


class Folders(unittest.TestCase):
    def test_dialogs_start_in_the_job_folder_then_the_last_folder_then_home(self):
        with xh.Desktop() as d:
            a, b, prog = (os.path.join(d.work, x) for x in ("a", "b", "prog"))
            write(os.path.join(a, "site.BDT"), coord_file(3))
            write(os.path.join(a, "other.TXT"), b"in a\r\n")
            write(os.path.join(b, "inb.TXT"), b"in b\r\n")
            write(os.path.join(d.home, "athome.TXT"), b"at home\r\n")
            # Same names in the program's folder: a dialog started there
            # would open these instead.
            for name in ("athome.TXT", "other.TXT", "inb.TXT"):
                write(os.path.join(prog, name), b"program folder\r\n")
            app = d.start_tslink(copy_to=prog)
            win = d.wait_window(r"^Job1--TS Coord\. data file$")

            # Nothing used yet: Open starts at home; a bare name opens there.
            d.key("ctrl+o", window=win)
            d.choose_file(r"^Open$", "athome.TXT")
            d.wait_title(win, r"^athome\.TXT$")

            # A job opened from a: Open and Save As start in a; Save As
            # proposes the job's own name (Enter takes it).
            d.key("ctrl+o", window=win)
            d.choose_file(r"^Open$", os.path.join(a, "site.BDT"))
            d.wait_title(win, r"^site\.BDT--TS Coord\. data file$")
            d.key("ctrl+o", window=win)
            d.choose_file(r"^Open$", "other.TXT")
            d.wait_title(win, r"^other\.TXT$")
            d.key("ctrl+o", window=win)
            d.choose_file(r"^Open$", "site.BDT")
            d.wait_title(win, r"^site\.BDT--")
            before = os.stat(os.path.join(a, "site.BDT")).st_mtime_ns
            file_menu(d, win, 4)  # Save as...
            w = d.wait_window(r"^Save as$")
            d.key("Return", window=w)
            d.answer(r"already exists|^Save as$", "y")  # Qt asks before overwriting
            xh.wait_file(os.path.join(a, "site.BDT"), older_than=before)

            # Export and Import start in the job's folder too.
            file_menu(d, win, EXPORT)
            d.choose_file(r"^Export$", "site.pts")
            self.assertTrue(xh.wait_file(os.path.join(a, "site.pts")).startswith(b"P1,"))
            file_menu(d, win, IMPORT)
            d.choose_file(r"^Import$", "site.pts")
            d.wait_title(win, r"^Job[0-9]+--TS Coord\. data file$")  # an imported job is untitled

            # Export into b makes b the last folder: the imported (untitled)
            # job and a new one start there.
            file_menu(d, win, EXPORT)
            d.choose_file(r"^Export$", os.path.join(b, "out.pts"))
            xh.wait_file(os.path.join(b, "out.pts"))
            d.key("ctrl+n", window=win)
            d.answer(r"^Message$", "n")
            d.wait_title(win, r"^Job[0-9]+--TS Coord\. data file$")
            d.key("ctrl+o", window=win)
            d.choose_file(r"^Open$", "inb.TXT")
            d.wait_title(win, r"^inb\.TXT$")
            d.key("ctrl+x", window=win)
            d.wait_exit(app)

            # Remembered for the user's next run.
            app = d.start_tslink(copy_to=prog)
            win = d.wait_window(r"^Job1--TS Coord\. data file$")
            d.key("ctrl+o", window=win)
            d.choose_file(r"^Open$", "inb.TXT")
            d.wait_title(win, r"^inb\.TXT$")
            d.key("ctrl+x", window=win)
            d.wait_exit(app)

    def test_print_to_pdf_proposes_the_job_name_and_keeps_the_columns(self):
        if shutil.which("pdftotext") is None:
            self.skipTest("pdftotext not installed")
        with xh.Desktop() as d:
            rows = [("W", "MMMMMMMM", "1.5", "-12345.678", "0.000"),
                    ("iiiiiiii", "", "4210350.123", "7", "-1.25"),
                    ("MW12-.ab", "il", "-0.5", "512480.0", "101.204")]
            job = write(os.path.join(d.work, "survey", "cols.BDT"),
                        b"".join(coord_line(*r) + b"\r\n" for r in rows))
            d.start_tslink([job])
            win = d.wait_window(r"^cols\.BDT--TS Coord\. data file$")
            d.key("ctrl+p", window=win)
            w = d.wait_window(r"^Print$")
            d.key("Return", window=w)  # Print, to the proposed file
            pdf = os.path.join(d.work, "survey", "cols.pdf")
            xh.wait_file(pdf, timeout=30)
            time.sleep(0.5)
            lines = pdf_layout(pdf)
            head = next(i for i, line in enumerate(lines) if "NO.  PT      CODE      N" in line)
            base = lines[head].index("NO.")
            self.assertEqual(lines[head][base + 23:base + 25], "N ")
            self.assertEqual(lines[head][base + 35:base + 37], "E ")
            self.assertEqual(lines[head][base + 47:base + 48], "Z")
            starts = (5, 14, 23, 35, 47)
            seen = 0
            for line in lines:
                for r, row in enumerate(rows):
                    if line[base:].startswith("%d " % (r + 1)):
                        seen += 1
                        for f, value in enumerate(row):
                            if value:
                                self.assertEqual(line[base + starts[f]:base + starts[f] + len(value)], value,
                                                 "row %d field %d in %r" % (r + 1, f, line))
            self.assertEqual(seen, 3)


def pdf_layout(path):
    """The page as pdftotext -layout sets it in character cells as wide as
    the printed font's pitch, which the title's row of 58 asterisks gives."""
    boxes = subprocess.run(["pdftotext", "-bbox", path, "-"], stdout=subprocess.PIPE, check=True).stdout.decode()
    m = re.search(r'xMin="([0-9.]+)"[^>]*xMax="([0-9.]+)"[^>]*>\*{58}<', boxes)
    if not m:
        raise AssertionError("no title row of 58 asterisks")
    pitch = (float(m.group(2)) - float(m.group(1))) / 58
    out = subprocess.run(["pdftotext", "-layout", "-fixed", "%.4f" % pitch, path, "-"], stdout=subprocess.PIPE,
                         check=True).stdout.decode()
    return out.split("\n")


class RecentAndDropped(unittest.TestCase):
    def test_recent_files_last_between_runs(self):
        with xh.Desktop() as d:
            names = ["r%d.BDT" % i for i in range(1, 11)]
            paths = [write(os.path.join(d.work, "jobs", n), coord_file(2)) for n in names]
            app = d.start_tslink([paths[0]])
            win = d.wait_window(r"^r1\.BDT--")
            for p in paths[1:]:
                d.key("ctrl+o", window=win)
                d.choose_file(r"^Open$", p)
                d.wait_title(win, r"^%s--" % re.escape(os.path.basename(p)))
            d.key("ctrl+x", window=win)
            d.wait_exit(app)

            app = d.start_tslink()
            win = d.wait_window(r"^Job1--TS Coord\. data file$")
            # The File menu's numbered entries: 1 is the last file opened,
            # 8 the oldest of the eight kept.
            d.click(win, 20, 12)
            d.key("1")
            d.wait_title(win, r"^r10\.BDT--TS Coord\. data file$")
            d.click(win, 20, 12)
            d.key("8")
            d.wait_title(win, r"^r3\.BDT--TS Coord\. data file$")
            d.screenshot(os.path.join(d.work, "menu.png"))
            d.key("ctrl+x", window=win)
            d.wait_exit(app)

    def test_a_file_dragged_from_another_program_opens(self):
        if not DRAG_SOURCE:
            self.skipTest("TSLINK_DRAG_SOURCE is not set")
        with xh.Desktop() as d:
            meas = write(os.path.join(d.work, "drop", "m.TSM"), bytes([0x81]) + bytes(41))
            app = d.start_tslink()
            win = d.wait_window(r"^Job1--TS Coord\. data file$")
            # A changed job: the drop asks first, as Open does.
            d.type("P1", window=win)
            d.key("Return")
            src_log = open(os.path.join(d.work, "drag.log"), "wb")
            d.start([DRAG_SOURCE, meas], stdout=src_log)
            src = d.wait_window(r"^drag source$")
            drag(d, src, win)
            d.answer(r"^Message$", "n")
            d.wait_title(win, r"^m\.TSM--TS Meas\. Data File$")
            src_log.close()
            with open(os.path.join(d.work, "drag.log")) as f:
                self.assertIn("dropped 1", f.read())  # Qt::CopyAction: the drop was taken
            d.key("ctrl+x", window=win)
            d.wait_exit(app)


def drag(d, source, target):
    """Presses the mouse in `source`, moves it in steps onto `target` and
    lets go there: the drag runs between the two programs over X."""
    d.xdotool("mousemove", "--window", source, 80, 60)
    d.xdotool("mousedown", 1)
    time.sleep(0.3)
    geo = d.xdotool("getwindowgeometry", "--shell", target)
    g = dict(line.split("=") for line in geo.split())
    tx, ty = int(g["X"]) + int(g["WIDTH"]) // 2, int(g["Y"]) + int(g["HEIGHT"]) // 2
    for step in range(1, 11):
        sx, sy = 900 + 80, 100 + 60
        d.xdotool("mousemove", sx + (tx - sx) * step // 10, sy + (ty - sy) * step // 10)
        time.sleep(0.05)
    time.sleep(0.3)
    d.xdotool("mouseup", 1)


if __name__ == "__main__":
    xh.require_tools()
    unittest.main()
