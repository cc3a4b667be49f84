"""The harness itself on the real window: tslink starts on the virtual X
server, takes typed records, saves them through the Save as dialog, and
ends with its window when the test is done."""

import os
import unittest

import xharness as xh
from xharness import coord_line


class Smoke(unittest.TestCase):
    def test_typed_records_are_saved(self):
        with xh.Desktop() as d:
            d.start_tslink()
            win = d.wait_window(r"^Job1--TS Coord\. data file$")
            # The cell editor is open on PT of row 1; Enter moves right, and
            # from CODE to PT of the next row.
            for row in (["P1", "1000.5", "2000.25", "3", "TREE"], ["P2", "1001", "2001", "", "C"]):
                for text in row:
                    if text:
                        d.type(text, window=win)
                    d.key("Return")
            d.key("ctrl+s", window=win)
            out = os.path.join(d.work, "typed.BDT")
            d.choose_file(r"^Save as$", out)
            got = xh.wait_file(out)
            self.assertEqual(got, coord_line("P1", "TREE", "1000.5", "2000.25", "3") + b"\r\n" +
                             coord_line("P2", "C", "1001", "2001", "0.000") + b"\r\n")
            d.wait_title(win, r"^typed\.BDT--TS Coord\. data file$")
            shot = d.screenshot(os.environ.get("TSLINK_SHOT") or os.path.join(d.work, "smoke.png"), win)
            self.assertGreater(os.path.getsize(shot), 1000)


if __name__ == "__main__":
    xh.require_tools()
    unittest.main()
