"""Keys in the real window: menus open with Alt and their mnemonic and never
type into a cell, the shortcuts open their dialogs, Escape in a cell puts
its text back, and moving around does not make the job modified."""

import os
import unittest

import xharness as xh
from xharness import coord_line

MAIN = r"^Job1--TS Coord\. data file$"


class Keys(unittest.TestCase):
    def test_moving_around_leaves_the_job_unmodified(self):
        with xh.Desktop() as d:
            d.start_tslink()
            win = d.wait_window(MAIN)
            d.key("Down", "Down", "Right", "Tab", "Next", "Prior", "Home", "End", "Left", "shift+Tab",
                  "F5", "F12", "shift", "ctrl", "alt", "Up", "Return", "Escape", window=win)
            # Unmodified: Open asks nothing before its dialog.
            d.key("ctrl+o", window=win)
            dialog = d.wait_window(r"^(Open|Message)$")
            self.assertEqual(d.title(dialog), "Open")
            d.key("Escape", window=dialog)
            d.wait_gone(dialog)

    def test_shortcuts_open_their_dialogs(self):
        with xh.Desktop() as d:
            d.start_tslink()
            win = d.wait_window(MAIN)
            for keys, caption in (("ctrl+shift+s", "^Save as$"), ("ctrl+i", "^Import$"),
                                  ("ctrl+shift+e", "^Export$"), ("F1", "^关于$"), ("ctrl+o", "^Open$")):
                d.key(keys, window=win)
                dialog = d.wait_window(caption)
                d.key("Escape", window=dialog)
                d.wait_gone(dialog)

    def test_alt_opens_menus_and_escape_restores_a_cell(self):
        with xh.Desktop() as d:
            d.start_tslink()
            win = d.wait_window(MAIN)
            d.type("P", window=win)
            # Alt+F opens File (Escape twice closes it again), A picks "Save
            # as...": the dialog proves the menu took the chord; the cell must
            # not have taken the "f", and keeps its editor through both.
            d.key("alt+f", "Escape", "Escape")
            d.key("alt+f")
            d.key("a")
            d.cancel_dialog(r"^Save as$")
            # Alt with a letter no menu uses types nothing either.
            d.key("alt+q", "alt+shift+b", "ctrl+q", window=win)
            d.type("1")
            d.key("Return")
            # N: typed, then Escape puts back what the cell had (nothing).
            d.type("999")
            d.key("Escape")
            d.type("12.5")
            d.key("Return")
            d.type("7")
            d.key("Return", "Return")
            d.type("C")
            d.key("Return")
            d.key("ctrl+s", window=win)
            out = os.path.join(d.work, "keys.BDT")
            d.choose_file(r"^Save as$", out)
            self.assertEqual(xh.wait_file(out), coord_line("P1", "C", "12.5", "7", "0.000") + b"\r\n")


if __name__ == "__main__":
    xh.require_tools()
    unittest.main()
