"""File > Export of the real window against tslink-cli export of the same
job file: pts, csv, DXF and csv-header give the same bytes; the record whose
N and Z are not numbers is left out of the numeric formats, where the window
shows its "Export" warning once the file is written (what the warning says
is checked through the Prompter in tests/gui); csv keeps the record and
warns of nothing. Without the GIS module, so it runs on every build."""

import os
import subprocess
import time
import unittest

import xharness as xh


def coord_line(pt, code, n, e, z):
    return pt.ljust(9) + code.ljust(9) + n.ljust(12) + e.ljust(12) + z.ljust(12)


JOB = b"".join(coord_line(*r) + b"\r\n" for r in [
    (b"P1", b"TREE", b"1234.567", b"-12.5", b"0.000"),
    (b"BAD", b"", b"12,5", b"7", b"1e"),  # N and Z are not numbers
    (b"Q1", b"A,B", b"-0.5", b"0.25", b"-3"),
])

# Places in File: New, Open, Save, Save as..., Print, Import..., Export...
EXPORT = 7
# format key, place in the Export dialog's "Files of type", file name,
# whether the record that is not a number is left out and named.
CASES = [
    ("pts", 1, "out.pts", True),
    ("csv", 2, "out.CSV", False),
    ("dxf", 3, "out.DXF", True),
    ("csv-header", 5, "out.csv", True),
]


def cli_export(fmt, job, out):
    r = subprocess.run([xh.TSLINK_CLI, "export", "-f", fmt, job, "-o", out],
                       stdout=subprocess.PIPE, stderr=subprocess.PIPE, timeout=120)
    if r.returncode != 0:
        raise AssertionError("tslink-cli export -f %s: %s" % (fmt, r.stderr.decode(errors="replace")))
    return xh.read_bytes(out), r.stderr.decode("utf-8")


class ExportWindow(unittest.TestCase):
    def test_window_export_gives_tslink_cli_bytes_and_warns_of_what_it_leaves_out(self):
        shots = os.environ.get("TSLINK_SHOT_DIR")
        with xh.Desktop() as d:
            job = os.path.join(d.work, "site.BDT")
            with open(job, "wb") as f:
                f.write(JOB)
            d.start_tslink([job])
            win = d.wait_window(r"^site\.BDT--TS Coord\. data file$")
            for fmt, place, name, warned in CASES:
                with self.subTest(format=fmt):
                    want, stderr = cli_export(fmt, job, os.path.join(d.work, "cli-" + name))
                    self.assertEqual("left out" in stderr, warned, stderr)
                    if warned:
                        self.assertIn('left out line 2 (BAD): N "12,5" is not a number; '
                                      'Z "1e" is not a number', stderr)

                    path = os.path.join(d.work, "win-" + name)
                    d.menu(win, EXPORT)
                    if fmt == "csv-header" and shots:
                        dialog = d.wait_window(r"^Export$")
                        d.key("Tab", window=dialog)
                        d.key("space")  # drops down "Files of type"
                        time.sleep(0.3)
                        d.screenshot(os.path.join(shots, "export-dialog-types.png"))
                        d.key("Escape", "shift+Tab")
                    d.choose_file(r"^Export$", path, file_type=place)
                    if warned:
                        box = d.wait_window(r"^Export$")
                        if shots:
                            time.sleep(0.3)
                            d.screenshot(os.path.join(shots, "export-warning-%s.png" % fmt))
                        d.key("Return", window=box)
                        d.wait_gone(box)
                    got = xh.wait_file(path)
                    self.assertEqual(got, want)
                    self.assertEqual(b"BAD" in got, not warned)
                    # No message box is left over (csv warns of nothing).
                    time.sleep(0.5)
                    self.assertEqual(d.windows(r"^Export$"), [], d.shown())


if __name__ == "__main__":
    xh.require_tools()
    unittest.main()
