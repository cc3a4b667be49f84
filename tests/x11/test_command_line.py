"""tslink started with a file, as a file manager or a shell starts it: every
kind File > Open takes opens with Open's caption and messages, the file is
read while the splash shows, and --help / --version answer on stdout with
no display at all."""

import os
import re
import subprocess
import threading
import time
import unittest

import xharness as xh
from xharness import coord_line

HERE = os.path.dirname(os.path.abspath(__file__))


def coord_file(n):
    return b"".join(coord_line("P%d" % i, "C", "%d.5" % (1000 + i), "%d.25" % (2000 + i), "3") + b"\r\n"
                    for i in range(1, n + 1))


def raw_record(kind):
    return bytes([kind]) + bytes(41)


def project_version():
    with open(os.path.join(HERE, "..", "..", "CMakeLists.txt")) as f:
        return re.search(r"project\(tslink VERSION ([0-9.]+)", f.read()).group(1)


class WithoutDisplay(unittest.TestCase):
    def run_bare(self, *args):
        env = {k: v for k, v in os.environ.items()
               if k not in ("DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM", "XAUTHORITY")}
        return subprocess.run([xh.TSLINK_EXE] + list(args), env=env, stdout=subprocess.PIPE,
                              stderr=subprocess.PIPE, timeout=30)

    def test_version_and_help_need_no_display(self):
        r = self.run_bare("--version")
        self.assertEqual((r.returncode, r.stdout, r.stderr), (0, ("tslink %s\n" % project_version()).encode(), b""))
        for opt in ("--help", "-h"):
            r = self.run_bare(opt)
            self.assertEqual(r.returncode, 0, r.stderr)
            self.assertTrue(r.stdout.startswith(b"Usage: tslink [FILE]\n"), r.stdout)
            self.assertIn(b"--version", r.stdout)
            self.assertEqual(r.stderr, b"")
        # Without a display and without those options it cannot start.
        self.assertNotEqual(self.run_bare().returncode, 0)


class StartWithAFile(unittest.TestCase):
    def test_every_kind_open_takes(self):
        raw = raw_record(0x81) + raw_record(0x81)
        cases = [
            # name, bytes, caption, message box caption (a notice) or None
            ("X.BDT", coord_file(3), r"^X\.BDT--TS Coord\. data file$", None),
            ("y.bdt", coord_file(2), r"^y\.bdt--TS Coord\. data file$", None),
            ("m.TSM", raw, r"^m\.TSM--TS Meas\. Data File$", None),
            ("n.tsm", raw, r"^n\.tsm--TS Meas\. Data File$", None),
            ("notes.TXT", coord_file(2), r"^notes\.TXT$", None),
            ("plain", b"some text\r\n", r"^plain$", None),
            ("bad.TSM", raw + b"x", r"^bad\.TSM$", r"^Message$"),
            # Cut at the table's limit: the job shown is no longer the file, so it is untitled.
            ("big.BDT", coord_file(16001), r"^Job[0-9]+--TS Coord\. data file$", r"^Message$"),
        ]
        with xh.Desktop() as d:
            for name, data, caption, notice in cases:
                with self.subTest(name=name):
                    path = os.path.join(d.work, name)
                    with open(path, "wb") as f:
                        f.write(data)
                    app = d.start_tslink([path])
                    if notice:
                        d.answer(notice)
                    win = d.wait_window(caption)
                    d.key("ctrl+x", window=win)
                    d.wait_exit(app)
            # A file that cannot be read: the error, then the first job.
            app = d.start_tslink([os.path.join(d.work, "missing.BDT")])
            d.answer(r"^tslink$")
            win = d.wait_window(r"^Job1--TS Coord\. data file$")
            d.key("ctrl+x", window=win)
            d.wait_exit(app)

    def test_the_file_is_read_while_the_splash_shows(self):
        with xh.Desktop() as d:
            # A pipe holds the reading up until the test writes the job.
            fifo = os.path.join(d.work, "slow.BDT")
            os.mkfifo(fifo)
            d.start_tslink([fifo])
            splash = d.wait_window("^\u5173\u4e8e$")  # the About box's caption
            # Well past the splash's 1.5 s the reading still waits, and the
            # splash is what the user sees; the main window is not up yet.
            time.sleep(2.5)
            self.assertIn(splash, d.windows("^\u5173\u4e8e$"))
            self.assertEqual(d.windows("TS Coord"), [])
            # The job arrives: the splash goes, the window shows the job.
            def feed():
                with open(fifo, "wb") as f:
                    f.write(coord_file(5))
            writer = threading.Thread(target=feed)
            writer.start()
            win = d.wait_window(r"^slow\.BDT--TS Coord\. data file$")
            writer.join(10)
            d.wait_gone(splash)
            d.screenshot(os.path.join(d.work, "started.png"), win)


if __name__ == "__main__":
    xh.require_tools()
    unittest.main()
