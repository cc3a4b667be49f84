"""Inputs through the real window on the virtual X server.

- Two windows on the same job: A saves, then B's Save asks first ("changed
  by another program since you opened it"); No keeps A's file, Yes writes
  B's.
- A CSV file whose header has X and Y: Import asks which is north, and the
  job saved is the one tslink-cli import writes with those columns.
- A CSV file whose header names no known column: Import asks for the
  columns in a text box.

TSLINK_SHOTS=DIR keeps screenshots of the questions there.
"""

import os
import subprocess
import time
import unittest

import xharness as xh
from xharness import coord_line


def shot(d, name, window=None):
    folder = os.environ.get("TSLINK_SHOTS") or d.work
    return d.screenshot(os.path.join(folder, name), window)


CAPTION = r"^site\.BDT--TS Coord\. data file$"


class InputsWindow(unittest.TestCase):
    def test_save_over_a_file_changed_on_disk_asks(self):
        with xh.Desktop() as d:
            job = os.path.join(d.work, "site.BDT")
            original = coord_line("P1", "", "1.000", "2.000", "3.000") + b"\r\n"
            with open(job, "wb") as f:
                f.write(original)
            d.start_tslink([job])
            a = d.wait_window(CAPTION)
            d.start_tslink([job])
            deadline = time.time() + 15
            while time.time() < deadline and len(d.windows(CAPTION)) < 2:
                time.sleep(0.1)
            b = [w for w in d.windows(CAPTION) if w != a][0]

            # A writes the file (a change of a cell, or the same bytes anew:
            # either way the file on disk is not the one B opened).
            d.type("Q", window=a)
            d.key("Return", window=a)
            d.key("ctrl+s", window=a)
            time.sleep(1.0)
            self.assertEqual(d.windows(r"^Message$"), [], "A saves over its own file without a question")
            by_a = xh.read_bytes(job)

            d.key("ctrl+s", window=b)
            box = d.wait_window(r"^Message$")
            shot(d, "changed-on-disk.png", box)
            d.key("n", window=box)
            d.wait_gone(box)
            self.assertEqual(xh.read_bytes(job), by_a)

            before = os.stat(job).st_mtime_ns
            d.key("ctrl+s", window=b)
            box = d.wait_window(r"^Message$")
            d.key("y", window=box)
            d.wait_gone(box)
            deadline = time.time() + 10
            while time.time() < deadline and os.stat(job).st_mtime_ns == before:
                time.sleep(0.1)
            self.assertEqual(xh.read_bytes(job), original, "B's job (the file as B opened it) is written")

    def test_csv_with_x_and_y_asks_which_is_north(self):
        with xh.Desktop() as d:
            csv = os.path.join(d.work, "grid.csv")
            with open(csv, "wb") as f:
                f.write(b"\xef\xbb\xbfName,X,Y,Z,Code\r\n\"P1\",\"400100,123\",5800200.456,12.3,\"Tree, big\"\r\n")
            d.start_tslink()
            win = d.wait_window(r"^Job1--TS Coord\. data file$")
            d.key("ctrl+i", window=win)
            d.choose_file(r"^Import$", csv, file_type=2)
            box = d.wait_window(r"^Import$")
            shot(d, "x-and-y.png", box)
            d.key("n", window=box)  # X is east
            d.wait_gone(box)
            d.answer(r"^Import$")  # the header line skipped, told
            out = os.path.join(d.work, "window.BDT")
            d.key("ctrl+s", window=win)
            d.choose_file(r"^Save as$", out)
            got = xh.wait_file(out)
            cli = subprocess.run([xh.TSLINK_CLI, "import", "-f", "csv", "--columns", "PT,E,N,Z,CODE", csv],
                                 stdout=subprocess.PIPE, stderr=subprocess.PIPE, timeout=60)
            self.assertEqual(cli.returncode, 0, cli.stderr)
            self.assertEqual(got, cli.stdout)
            self.assertEqual(got, coord_line("P1", "Tree, bi", "5800200.456", "400100.123", "12.3") + b"\r\n")

    def test_csv_with_unknown_names_asks_for_columns(self):
        with xh.Desktop() as d:
            csv = os.path.join(d.work, "german.csv")
            with open(csv, "wb") as f:
                f.write(b"Punkt;Rechts;Hoch\r\nP1;400100,123;5800200,456\r\n")
            d.start_tslink()
            win = d.wait_window(r"^Job1--TS Coord\. data file$")
            d.key("ctrl+i", window=win)
            d.choose_file(r"^Import$", csv, file_type=2)
            box = d.wait_window(r"^Import$")
            shot(d, "columns.png", box)
            d.key("ctrl+a", window=box)
            d.type("PT,E,N")
            d.key("Return")
            d.wait_gone(box)
            d.answer(r"^Import$")  # the header line skipped, told
            out = os.path.join(d.work, "window.BDT")
            d.key("ctrl+s", window=win)
            d.choose_file(r"^Save as$", out)
            self.assertEqual(xh.wait_file(out), coord_line("P1", "", "5800200.456", "400100.123", "0.000") + b"\r\n")

    def test_questions_in_chinese(self):
        """Under a Chinese locale the X/Y question, the column choice (the
        file type "CSV File, columns chosen") and the question before
        saving over a file changed on disk are asked in Chinese; Escape
        leaves the job as it was."""
        with xh.Desktop() as d:
            csv = os.path.join(d.work, "grid.csv")
            with open(csv, "wb") as f:
                f.write(b"Name,X,Y,Z\r\nP1,400100.123,5800200.456,12.3\r\n")
            job = os.path.join(d.work, "site.BDT")
            original = coord_line("P1", "", "1.000", "2.000", "3.000") + b"\r\n"
            with open(job, "wb") as f:
                f.write(original)
            d.start_tslink([job], env=d.chinese_locale())
            win = d.wait_window(r"^site\.BDT--")
            d.wait_title(win, "^site\\.BDT--全站仪坐标数据文件$")
            time.sleep(2.5)  # the splash closes after 1.5 s

            # The last file type, after pts, CSV, (with the GIS module) GIS
            # and the four field formats of other instruments.
            gis = os.path.exists(os.path.join(os.path.dirname(xh.TSLINK_EXE), "tslink-gis.so"))
            for file_type, name in ((2, "x-and-y-zh.png"), ((4 if gis else 3) + 4, "columns-zh.png")):
                d.key("ctrl+i", window=win)
                d.choose_file(r"^导入$", csv, file_type=file_type)
                box = d.wait_window(r"^导入$")
                time.sleep(0.3)
                shot(d, name, box)
                d.key("Escape", window=box)
                d.wait_gone(box)

            # Another program writes the job; Save asks first.
            with open(job, "wb") as f:
                f.write(original + original)
            d.type("Q", window=win)
            d.key("Return", window=win)
            d.key("ctrl+s", window=win)
            box = d.wait_window(r"^提示$")
            time.sleep(0.3)
            shot(d, "changed-on-disk-zh.png", box)
            d.key("Escape", window=box)
            d.wait_gone(box)
            self.assertEqual(xh.read_bytes(job), original + original)


if __name__ == "__main__":
    xh.require_tools()
    unittest.main()
