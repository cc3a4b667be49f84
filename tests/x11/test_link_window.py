"""Transfers through the real window on the virtual X server.

- Download (F9) from an instrument that stops right after answering the
  second header: the program sits in a block read whose limit is 23 s. A
  click on Cancel is taken at once: the dialog shows its last text for its
  2 seconds and goes, and the job keeps the record that came.
- File > Recover download... makes the journal of a tslink-cli download
  into the job; saved, it is the file tslink-cli wrote, byte for byte.

TSLINK_SHOTS=DIR keeps screenshots of the transfer dialog and the recover
dialog there.
"""

import os
import subprocess
import time
import unittest

import xharness as xh


def shot(d, name, window):
    folder = os.environ.get("TSLINK_SHOTS") or d.work
    path = d.screenshot(os.path.join(folder, name), window)
    return path


def start_with_port(d, device):
    """tslink run from a folder of its own whose settings name `device`."""
    folder = os.path.join(d.work, "bin")
    os.makedirs(folder, exist_ok=True)
    with open(os.path.join(folder, "Commpara"), "wb") as f:
        f.write(("[ComPort1]\r\nPort=%s\r\nBaudRate=9600\r\n" % device).encode())
    d.start_tslink(copy_to=folder)
    return d.wait_window(r"^Job1--TS Coord\. data file$")


def start_sim(d, args, name):
    path = os.path.join(d.work, name + ".log")
    with open(path, "wb") as log:
        p = d.start([xh.TSLINK_SIM] + args + ["--timeout", "60"], stdout=subprocess.PIPE, stderr=log)
    device = p.stdout.readline().decode().strip()
    p.stdout.close()  # the device is all it says there
    return p, device, path


def wait_log(path, text, timeout=15):
    deadline = time.monotonic() + timeout
    while time.monotonic() < deadline:
        with open(path, "rb") as f:
            if text in f.read().decode(errors="replace"):
                return
        time.sleep(0.05)
    raise xh.HarnessError("%r never showed in %s" % (text, path))


class LinkWindow(unittest.TestCase):
    def test_cancel_is_taken_while_a_block_read_waits(self):
        with xh.Desktop() as d:
            sim, device, log = start_sim(
                d, ["download", os.path.join(xh.TEST_DATA, "link", "job.BDT"), "--stall-at", "2"], "sim")
            win = start_with_port(d, device)
            d.key("F9", window=win)
            # The link settings dialog: Escape keeps the stored settings.
            d.cancel_dialog(r"^Settings$")
            dialog = d.wait_window(r"^Transfer data$")
            wait_log(log, "stalled")
            time.sleep(0.5)  # well inside the read's 23 s
            shot(d, "transfer-stalled.png", dialog)
            clicked = time.monotonic()
            d.click(dialog, 165, 93)  # Cancel
            d.wait_gone(dialog, timeout=30)
            gone = time.monotonic() - clicked
            # 2 s of the last text on the screen, and no more than half a
            # second before it (the read used to hold the window for ~21 s).
            self.assertLess(gone, 2.5)
            self.assertGreater(gone, 1.9)
            wait_log(log, "the program sent 0xFF")
            # The record that came is the job; the job is unsaved work.
            d.wait_title(win, r"^Job1--TS Coord\. data file$")
            d.key("ctrl+s", window=win)
            out = os.path.join(d.work, "part.BDT")
            d.choose_file(r"^Save as$", out)
            got = xh.wait_file(out)
            with open(os.path.join(xh.TEST_DATA, "link", "job.down_m.BDT"), "rb") as f:
                first = f.read().split(b"\r\n")[0] + b"\r\n"
            self.assertEqual(got, first)
            sim.wait(timeout=10)

    def test_recover_download_gives_the_file_tslink_cli_wrote(self):
        with xh.Desktop() as d:
            sim, device, _ = start_sim(d, ["download", os.path.join(xh.TEST_DATA, "link", "job.BDT")], "sim")
            cli_out = os.path.join(d.work, "cli.BDT")
            # The Desktop's environment: the journal goes to its data folder.
            cli = d.start([xh.TSLINK_CLI, "download", "-q", "-p", device, "-u", "usft", "-o", cli_out])
            self.assertEqual(d.wait_exit(cli, timeout=60), 0)
            win = start_with_port(d, "/dev/null")
            # File > Recover download...: the eighth item of the File menu.
            d.menu(win, 8)
            dialog = d.wait_window(r"^Recover download$")
            shot(d, "recover-dialog.png", dialog)
            d.key("Return", window=dialog)  # the newest journal
            d.wait_gone(dialog)
            d.key("ctrl+s", window=win)
            out = os.path.join(d.work, "window.BDT")
            d.choose_file(r"^Save as$", out)
            self.assertEqual(xh.wait_file(out), xh.read_bytes(cli_out))
            sim.wait(timeout=10)


if __name__ == "__main__":
    xh.require_tools()
    unittest.main()
