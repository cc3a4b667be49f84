"""Lines from field codes in the real window: Tools > Code Table for Lines
picks the table, the Export dialog's check box draws the lines, and the DXF
written holds tslink-cli export --lines --code-table's bytes. The window
keeps both for the next export (the box comes up checked)."""

import os
import subprocess
import time
import unittest

import xharness as xh


def coord_line(pt, code, n, e, z):
    return pt.ljust(9) + code.ljust(9) + n.ljust(12) + e.ljust(12) + z.ljust(12)


JOB = b"".join(coord_line(*r) + b"\r\n" for r in [
    (b"K1", b"KERB.S", b"100.000", b"200.000", b"10.000"),
    (b"K2", b"KERB", b"110.000", b"205.000", b"10.500"),
    (b"T1", b"TREE", b"105.000", b"203.000", b"9.000"),
    (b"K3", b"KERB.E", b"120.000", b"210.000", b"11.000"),
    (b"H1", b"HEDGE", b"1.000", b"1.000", b"1.000"),
    (b"H2", b"HEDGE", b"2.000", b"1.000", b"1.000"),
])
TABLE = b"code,layer,line\r\nHEDGE,Vegetation,yes\r\nKERB,Roads,no\r\n"
EXPORT = 7  # File: New, Open, Save, Save as..., Print, Import..., Export...
DXF = 3     # place of DXF in "Files of type"


class LinesWindow(unittest.TestCase):
    def test_export_check_box_draws_the_cli_lines(self):
        shots = os.environ.get("TSLINK_SHOT_DIR")
        with xh.Desktop() as d:
            job = os.path.join(d.work, "site.BDT")
            table = os.path.join(d.work, "codes.csv")
            with open(job, "wb") as f:
                f.write(JOB)
            with open(table, "wb") as f:
                f.write(TABLE)
            want_path = os.path.join(d.work, "cli.DXF")
            r = subprocess.run([xh.TSLINK_CLI, "export", "-f", "dxf", "--lines", "--code-table", table, job, "-o",
                                want_path], stdout=subprocess.PIPE, stderr=subprocess.PIPE, timeout=120)
            self.assertEqual(r.returncode, 0, r.stderr)
            want = xh.read_bytes(want_path)
            self.assertIn(b"POLYLINE", want)

            d.start_tslink([job])
            win = d.wait_window(r"^site\.BDT--TS Coord\. data file$")
            d.key("alt+t", window=win)
            d.key("t")
            d.choose_file(r"^Code Table for Lines$", table)

            out = os.path.join(d.work, "win.DXF")
            d.menu(win, EXPORT)
            dialog = d.wait_window(r"^Export$")
            d.key("alt+d", window=dialog)
            if shots:
                time.sleep(0.3)
                d.screenshot(os.path.join(shots, "lines-export-dialog.png"))
            d.key("alt+n", window=dialog)  # back to the file name box
            d.choose_file(r"^Export$", out, file_type=DXF)
            xh.wait_file(out)
            time.sleep(0.3)
            self.assertEqual(xh.read_bytes(out), want)

            # The next export starts checked, with the same table.
            out2 = os.path.join(d.work, "win2.DXF")
            d.menu(win, EXPORT)
            d.choose_file(r"^Export$", out2, file_type=DXF)
            xh.wait_file(out2)
            time.sleep(0.3)
            self.assertEqual(xh.read_bytes(out2), want)

    def test_notice_shown_alone_starts_as_a_sentence(self):
        # A line of one point is not drawn: tslink-cli says so after the
        # file's name, the window in a message of its own, as a sentence.
        with xh.Desktop() as d:
            job = os.path.join(d.work, "one.BDT")
            table = os.path.join(d.work, "codes.csv")
            with open(job, "wb") as f:
                f.write(coord_line(b"H1", b"HEDGE", b"1.000", b"1.000", b"1.000") + b"\r\n")
            with open(table, "wb") as f:
                f.write(TABLE)
            cli_out = os.path.join(d.work, "cli.DXF")
            r = subprocess.run([xh.TSLINK_CLI, "export", "-f", "dxf", "--lines", "--code-table", table, job, "-o",
                                cli_out], stdout=subprocess.PIPE, stderr=subprocess.PIPE, timeout=120)
            self.assertEqual(r.returncode, 0, r.stderr)
            prefix = "tslink-cli export: %s: " % cli_out
            told = [l[len(prefix):] for l in r.stderr.decode().splitlines() if l.startswith(prefix)]
            self.assertEqual(told, ["line of HEDGE with one point only, not drawn: H1"])

            d.start_tslink([job])
            win = d.wait_window(r"^one\.BDT--TS Coord\. data file$")
            d.key("alt+t", window=win)
            d.key("t")
            d.choose_file(r"^Code Table for Lines$", table)
            out = os.path.join(d.work, "win.DXF")
            d.menu(win, EXPORT)
            dialog = d.wait_window(r"^Export$")
            d.key("alt+d", window=dialog)
            d.key("alt+n", window=dialog)
            d.choose_file(r"^Export$", out, file_type=DXF)
            d.wait_window(r"^Export$")
            shots = os.environ.get("TSLINK_SHOT_DIR")
            if shots:
                time.sleep(0.3)
                d.screenshot(os.path.join(shots, "lines-export-notice.png"))
            self.assertEqual(d.message(r"^Export$"), "L" + told[0][1:])
            self.assertEqual(xh.wait_file(out), xh.read_bytes(cli_out))


if __name__ == "__main__":
    xh.require_tools("xclip")
    unittest.main()
