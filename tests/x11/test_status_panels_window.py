"""The status bar's "Total:" and "Row:" panels and the caption in the real
window after the steps that change the whole job or its first row:

- typing a record into a new job shows "Total:1" without the cursor
  leaving the row;
- an import, its undo and its redo show the row of the cursor, even when
  the cursor never moved since start-up;
- Tools > Compute coordinates on an opened field file gives a new untitled
  job named as New names one, and its message names no tslink-cli option.

The panels hold no text a test can read, so each is compared, pixel for
pixel, with the same panel when the window shows the expected text by
another way (a job of one record opened; the cursor moved by the arrow
keys). TSLINK_SHOTS=DIR keeps the screenshots there.
"""
# ctest parts: total row compute

import os
import shutil
import subprocess
import sys
import time
import unittest

import xharness as xh

TOOLS_X = 346  # the Tools menu in the menu bar
COMPUTE = 2    # Tools: Define Export Format..., Compute coordinates, ...


def coord_line(pt, n, e, z):
    return pt.ljust(9) + "".ljust(9) + n.ljust(12) + e.ljust(12) + z.ljust(12) + "\r\n"


class StatusPanels(unittest.TestCase):
    def shot(self, d, win, name):
        """The window's picture (kept under TSLINK_SHOTS) and its two
        counting panels as raw pixels: (Total, Row)."""
        time.sleep(0.5)  # the idle recount and the repaint
        folder = os.environ.get("TSLINK_SHOTS") or d.work
        path = d.screenshot(os.path.join(folder, "status-%s.png" % name), win)
        geometry = subprocess.run(["identify", "-format", "%w %h", path], stdout=subprocess.PIPE,
                                  check=True, timeout=30).stdout.split()
        width, height = int(geometry[0]), int(geometry[1])
        panels = []
        # Panel 1 ends 100 + 120 pixels, panel 2 ends 120 pixels, before the
        # size grip at the right end of the status bar.
        for left, right in ((width - 258, width - 154), (width - 150, width - 26)):
            panels.append(subprocess.run(
                ["convert", path, "-crop", "%dx24+%d+%d" % (right - left, left, height - 30), "+repage", "rgb:-"],
                stdout=subprocess.PIPE, check=True, timeout=30).stdout)
        return panels

    def test_total(self):
        with xh.Desktop() as d:
            one = os.path.join(d.work, "one.BDT")
            with open(one, "w") as f:
                f.write(coord_line("P1", "100", "200", "0.000"))
            d.start_tslink()
            win = d.wait_window(r"^Job1--TS Coord\. data file$")
            start_total, _ = self.shot(d, win, "start")
            # PT, N, E typed into row 1; Enter goes on along the row.
            for text in ("P1", "100", "200"):
                d.type(text, window=win)
                d.key("Return")
            typed_total, _ = self.shot(d, win, "typed")
            d.key("ctrl+s", window=win)
            d.choose_file(r"^Save as$", os.path.join(d.work, "typed.BDT"))
            d.wait_title(win, r"^typed\.BDT--TS Coord\. data file$")
            # "Total:1" as Open shows it.
            d.key("ctrl+o", window=win)
            d.choose_file(r"^Open$", one)
            d.wait_title(win, r"^one\.BDT--TS Coord\. data file$")
            opened_total, _ = self.shot(d, win, "opened")
            self.assertNotEqual(start_total, opened_total)
            self.assertEqual(typed_total, opened_total)

    def test_row(self):
        with xh.Desktop() as d:
            csv = os.path.join(d.work, "in.csv")
            with open(csv, "w") as f:
                f.write("A,1,2,3,\r\nB,4,5,6,\r\n")
            d.start_tslink()
            win = d.wait_window(r"^Job1--TS Coord\. data file$")
            _, start_row = self.shot(d, win, "row-start")
            # The cursor has not moved since start-up: row 1.
            d.key("ctrl+i", window=win)
            d.choose_file(r"^Import$", csv, file_type=2)
            d.wait_title(win, r"^Job2--TS Coord\. data file$")
            _, imported_row = self.shot(d, win, "row-imported")
            d.key("ctrl+z", window=win)
            _, undone_row = self.shot(d, win, "row-undone")
            d.key("ctrl+y", window=win)
            _, redone_row = self.shot(d, win, "row-redone")
            # "Row:1" as moving the cursor there shows it.
            d.key("Down", "Up", window=win)
            _, moved_row = self.shot(d, win, "row-moved")
            self.assertNotEqual(start_row, moved_row)
            for legend, row in (("import", imported_row), ("undo", undone_row), ("redo", redone_row)):
                with self.subTest(legend):
                    self.assertEqual(row, moved_row)

    def test_compute(self):
        with xh.Desktop() as d:
            src = os.path.join(d.work, "obs.gsi")
            shutil.copyfile(os.path.join(xh.TEST_DATA, "gsi", "gsi16_obs_only.gsi"), src)
            d.start_tslink([src])
            win = d.wait_window(r"^obs\.gsi$")
            d.menu(win, COMPUTE, x=TOOLS_X)
            said = d.message(r"^Compute coordinates$")
            self.assertIn("the file gives no station before this record: reduced from 0,0,0", said)
            self.assertNotIn("--station", said)
            d.wait_title(win, r"^Job[0-9]+--TS Coord\. data file$")
            _, computed_row = self.shot(d, win, "computed")
            d.key("Down", "Up", window=win)
            _, moved_row = self.shot(d, win, "computed-moved")
            self.assertEqual(computed_row, moved_row)
            # Undo: the listing again, under the file's name.
            d.key("ctrl+z", window=win)
            d.wait_title(win, r"^obs\.gsi$")


if __name__ == "__main__":
    xh.require_tools("xclip", "convert", "identify")
    part = os.environ.get("TSLINK_X11_PART")
    if part:
        sys.argv[1:1] = ["StatusPanels.test_" + part]
    unittest.main()
