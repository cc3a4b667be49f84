"""Tools > Compute coordinates in the real window against tslink-cli reduce
of the same measurement file: the job saved from the window holds the same
bytes, the report comes up as a message, and Undo brings the measurement
job back."""

import os
import subprocess
import time
import unittest

import xharness as xh


class ReduceWindow(unittest.TestCase):
    def test_compute_coordinates_gives_tslink_cli_bytes_and_undoes(self):
        shots = os.environ.get("TSLINK_SHOT_DIR")
        with xh.Desktop() as d:
            tsm = os.path.join(d.work, "m.TSM")
            with open(os.path.join(xh.TEST_DATA, "raw_sample.TSM"), "rb") as f:
                raw = f.read()
            with open(tsm, "wb") as f:
                f.write(raw)
            cli_out = os.path.join(d.work, "cli.BDT")
            r = subprocess.run([xh.TSLINK_CLI, "reduce", tsm, "-o", cli_out], stdout=subprocess.PIPE,
                               stderr=subprocess.PIPE, timeout=120)
            self.assertEqual(r.returncode, 0, r.stderr)
            report = r.stderr.decode()
            self.assertIn("8 points written", report)

            d.start_tslink([tsm])
            win = d.wait_window(r"^m\.TSM--TS Meas\. Data File$")
            d.key("alt+t", window=win)
            time.sleep(0.5)
            if shots:
                d.screenshot(os.path.join(shots, "reduce-tools-menu.png"))
            d.key("c")
            box = d.wait_window(r"^Compute coordinates$")
            if shots:
                time.sleep(0.3)
                d.screenshot(os.path.join(shots, "reduce-report.png"))
            d.key("Return", window=box)
            d.wait_gone(box)
            d.wait_title(win, r"--TS Coord\. data file$")

            # Untitled: Save asks for a name.
            out = os.path.join(d.work, "win.BDT")
            d.key("ctrl+s", window=win)
            d.choose_file(r"^Save as$", out)
            xh.wait_file(out)
            time.sleep(0.3)
            self.assertEqual(xh.read_bytes(out), xh.read_bytes(cli_out))

            # Undo: the measurement job again.
            d.key("ctrl+z", window=win)
            d.wait_title(win, r"--TS Meas\. Data File$")
            with open(tsm, "rb") as f:
                self.assertEqual(f.read(), raw)


if __name__ == "__main__":
    xh.require_tools()
    unittest.main()
