"""Code page 936 text in the real window under a Chinese locale (which
also gives the window its Chinese interface): a GBK code
shows as Chinese in its cell, the copy of the cell's text on the clipboard
is the UTF-8 of that Chinese text, and saving after an edit of another cell
keeps the GBK bytes (and an undecodable byte) as they were.
"""

import os
import time
import unittest

import xharness as xh


def coord_line(pt, code, n, e, z):
    # The job file's columns: PT and CODE 9 bytes, N, E and Z 12, CR LF.
    return pt.ljust(9, b" ") + code.ljust(9, b" ") + n.ljust(12, b" ") + e.ljust(12, b" ") + \
        z.ljust(12, b" ") + b"\r\n"


BEIJING = "北京".encode("gbk")
TREES = "树木树木".encode("gbk")


class ChineseText(unittest.TestCase):
    def setUp(self):
        if not xh.TSLINK_EXE:
            self.skipTest("TSLINK_EXE is not set")
        xh.require_tools("xclip", "import")

    def test_gbk_cell_shown_copied_and_saved_unchanged(self):
        with xh.Desktop() as d:
            job = os.path.join(d.work, "gbk.BDT")
            first = coord_line(b"P1", BEIJING, b"1.5", b"2.5", b"3.5")
            second = coord_line(TREES, b"A\xff", b"4.5", b"5.5", b"6.5")
            with open(job, "wb") as f:
                f.write(first + second)
            d.start_tslink([job], env=d.chinese_locale())
            win = d.wait_window(r"^gbk\.BDT--")
            # The window speaks Chinese under the locale.
            d.wait_title(win, "^gbk\\.BDT--全站仪坐标数据文件$")
            time.sleep(2.5)  # the splash closes after 1.5 s
            # Enter walks PT -> N -> E -> Z -> CODE of row 1.
            d.key("Return", "Return", "Return", "Return", window=win)
            d.key("ctrl+a", "ctrl+c", window=win)
            deadline = time.monotonic() + 10
            while True:
                try:
                    copied = d.clipboard()
                except xh.HarnessError:
                    copied = b""
                if copied or time.monotonic() > deadline:
                    break
                time.sleep(0.1)
            self.assertEqual(copied, "北京".encode("utf-8"))
            shot = os.path.join(os.environ.get("TSLINK_X11_SHOTS", d.work), "chinese-cells.png")
            d.screenshot(shot, win)
            # Row 2's N gets a digit; Enter leaves the cell (checked), and
            # the job is saved.
            d.key("Return", "Return", window=win)
            d.key("End", window=win)
            d.type("1")
            d.key("Return", window=win)
            mtime = os.stat(job).st_mtime_ns
            d.key("ctrl+s", window=win)
            saved = xh.wait_file(job, older_than=mtime)
            self.assertEqual(saved, first + coord_line(TREES, b"A\xff", b"4.51", b"5.5", b"6.5"))


if __name__ == "__main__":
    unittest.main()
