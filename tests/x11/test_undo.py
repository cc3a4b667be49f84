"""Undo and redo in the real window: typed cells and an Erase are taken back
and done again with Ctrl+Z, Ctrl+Y and Ctrl+Shift+Z, and Save writes the
bytes of the job as it then stands; undoing back to what is on the disk
leaves nothing to save, so Open asks nothing."""

import os
import unittest

import xharness as xh


def coord_line(pt, code, n, e, z):
    return (pt.ljust(9) + code.ljust(9) + n.ljust(12) + e.ljust(12) + z.ljust(12)).encode() + b"\r\n"


JOB = (coord_line("P1", "C1", "0012.500", "2", "3") +
       coord_line("P2", "C2", "20", "30", "40") +
       coord_line("P3", "C3", "100", "200", "300"))


class Undo(unittest.TestCase):
    def open_asks_nothing(self, d, win, legend):
        d.key("ctrl+o", window=win)
        dialog = d.wait_window(r"^(Open|Message)$")
        self.assertEqual(d.title(dialog), "Open", legend)
        d.key("Escape", window=dialog)
        d.wait_gone(dialog)

    def test_type_erase_undo_redo_and_save(self):
        with xh.Desktop() as d:
            path = os.path.join(d.work, "site.BDT")
            with open(path, "wb") as f:
                f.write(JOB)
            os.utime(path, (1, 1))
            d.start_tslink([path])
            win = d.wait_window(r"^site\.BDT--TS Coord\. data file$")
            # Row 4 is empty: type a record into it, one cell a step.
            d.key("Down", "Down", "Down", window=win)
            for text in ("P4", "5", "6", "7", "C4"):
                d.type(text, window=win)
                d.key("Return")
            # Erase row 2 (the cursor goes up from PT of row 5).
            d.key("Up", "Up", "Up", window=win)
            d.key("ctrl+e", window=win)
            d.answer(r"^Message$", "y")
            shot = os.environ.get("TSLINK_SHOT")
            if shot:  # the Edit menu naming the step
                d.key("alt+e", window=win)
                d.screenshot(shot)
                d.key("Escape")
            # Undo the Erase and the CODE of row 4, redo both, undo the Erase.
            d.key("ctrl+z", "ctrl+z", window=win)
            d.key("ctrl+y", window=win)
            d.key("ctrl+shift+z", window=win)
            d.key("ctrl+z", window=win)
            d.key("ctrl+s", window=win)
            got = xh.wait_file(path, older_than=10**9)
            self.assertEqual(got, JOB + coord_line("P4", "C4", "5", "6", "7"))

            # Saved: Open asks nothing. A typed cell marks the job modified,
            # its undo takes it back to what is on the disk.
            self.open_asks_nothing(d, win, "just saved")
            d.type("9", window=win)
            d.key("ctrl+o", window=win)
            d.answer(r"^Message$", "Escape")  # Cancel: keep the job
            d.key("ctrl+z", window=win)
            self.open_asks_nothing(d, win, "undone back to the saved job")

            # Undo past the saved point: modified again; Save writes the job
            # as it was before the record was typed.
            for _ in range(5):
                d.key("ctrl+z", window=win)
            os.utime(path, (1, 1))
            d.key("ctrl+s", window=win)
            # The file's time set back (to see the save) is a change on disk
            # since the last save: the window asks before saving over it.
            d.answer(r"^Message$", "y")
            self.assertEqual(xh.wait_file(path, older_than=10**9), JOB)


if __name__ == "__main__":
    xh.require_tools()
    unittest.main()
