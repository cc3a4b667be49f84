"""Other instruments' field files in the real window, each compared byte
for byte with what tslink-cli writes for the same file:

- open: File > Open knows a GSI, SDR, RW5 and Nikon file by its content
  (under a name that says nothing) and shows its listing; saved, the
  listing is tslink-cli list's. Save proposes a text file, never the field
  file's own name.
- import: File > Import with a field file type takes the points
  tslink-cli import takes, and tells its notices.
- reduce: Tools > Compute coordinates on an opened field file gives
  tslink-cli reduce's points; Undo brings the listing back.
- capture: Communication > Capture from another instrument... takes what a
  pseudo-terminal's far end sends (every byte value), ends at the idle
  time-out, and the file and the journal hold every byte; a second capture
  without a time-out ends at once at Cancel with what came.

TSLINK_SHOTS=DIR keeps screenshots of the windows there.
"""
# ctest parts: open import reduce capture

import os
import pty
import shutil
import subprocess
import sys
import time
import tty
import unittest

import xharness as xh

FIXTURES = [
    ("gsi", "gsi/gsi16_angles.gsi"),
    ("sdr", "sdr/sdr33_nez.sdr"),
    ("rw5", "rw5/rw5_metres_dms.rw5"),
    ("nikon", "nikon/nikon_metres_dms.raw"),
]


def shot(d, name, window=None):
    folder = os.environ.get("TSLINK_SHOTS") or d.work
    return d.screenshot(os.path.join(folder, name), window)


def cli(*args, env=None):
    r = subprocess.run([xh.TSLINK_CLI] + list(args), stdout=subprocess.PIPE, stderr=subprocess.PIPE, timeout=120,
                       env=env)
    return r.returncode, r.stderr.decode(errors="replace")


def without_prefix(command, path, stderr):
    """tslink-cli's stderr lines as the window words them: no "tslink-cli
    COMMAND: FILE: " before each (the window's message is about the file
    it was given)."""
    prefix = "tslink-cli %s: %s: " % (command, path)
    return "\n".join(l[len(prefix):] if l.startswith(prefix) else l for l in stderr.splitlines())


def copy_fixture(d, rel, name):
    path = os.path.join(d.work, name)
    shutil.copyfile(os.path.join(xh.TEST_DATA, rel), path)
    return path


def import_type(key):
    """The Import dialog's file type of a field format: after the format
    table's types (pts, CSV, and GIS when the module is there)."""
    r = subprocess.run([xh.TSLINK_CLI, "import", "--help"], stdout=subprocess.PIPE, timeout=60)
    gis = b"gis" in r.stdout.split(b"FORMAT:", 1)[-1].split(b"}", 1)[0]
    return (4 if gis else 3) + [k for k, _ in FIXTURES].index(key)


class FieldFilesWindow(unittest.TestCase):
    def test_open(self):
        with xh.Desktop() as d:
            d.start_tslink()
            win = d.wait_window(r"^Job1--TS Coord\. data file$")
            for n, (key, rel) in enumerate(FIXTURES):
                # A name that tells nothing: the content decides.
                src = copy_fixture(d, rel, "site%d.txt" % n)
                expected = os.path.join(d.work, "cli%d.TXT" % n)
                rc, err = cli("list", src, "-o", expected)
                self.assertEqual(rc, 0, err)
                d.key("ctrl+o", window=win)
                d.choose_file(r"^Open$", src)
                # The reader's notices, as tslink-cli list tells them.
                if n == 0:
                    d.wait_window(r"^Message$")
                    shot(d, "fieldfiles-open-notices.png")
                self.assertEqual(d.message(r"^Message$"), without_prefix("list", src, err), key)
                d.wait_title(win, r"^site%d\.txt$" % n)
                if n == 0:
                    shot(d, "fieldfiles-open-listing.png", win)
                # Untitled: Save asks for a name, and offers a text file.
                d.key("ctrl+s", window=win)
                dialog = d.wait_window(r"^Save as$")
                if n == 0:
                    shot(d, "fieldfiles-save-listing.png", dialog)
                out = os.path.join(d.work, "win%d.TXT" % n)
                d.choose_file(r"^Save as$", out)
                self.assertEqual(xh.wait_file(out), xh.read_bytes(expected), key)
                with open(src, "rb") as f, open(os.path.join(xh.TEST_DATA, rel), "rb") as g:
                    self.assertEqual(f.read(), g.read(), key)

    def test_import(self):
        with xh.Desktop() as d:
            d.start_tslink()
            win = d.wait_window(r"^Job1--TS Coord\. data file$")
            for key, rel in FIXTURES:
                src = copy_fixture(d, rel, "in-" + os.path.basename(rel))
                expected = os.path.join(d.work, "cli-%s.BDT" % key)
                rc, err = cli("import", "-f", key, src, "-o", expected)
                # gsi16_angles.gsi has a point out of the job's range: left out, exit 1.
                self.assertEqual(rc, 1 if key == "gsi" else 0, err)
                d.key("ctrl+i", window=win)
                d.choose_file(r"^Import$", src, file_type=import_type(key))
                # What tslink-cli import told on stderr, without its prefix.
                if key == "gsi":
                    d.wait_window(r"^Import$")
                    shot(d, "fieldfiles-import-notices.png")
                self.assertEqual(d.message(r"^Import$"), without_prefix("import", src, err), key)
                d.wait_title(win, r"^Job[0-9]+--TS Coord\. data file$")
                if key == "gsi":
                    shot(d, "fieldfiles-import-table.png", win)
                out = os.path.join(d.work, "win-%s.BDT" % key)
                d.key("ctrl+s", window=win)
                d.choose_file(r"^Save as$", out)
                self.assertEqual(xh.wait_file(out), xh.read_bytes(expected), key)

    def test_reduce(self):
        with xh.Desktop() as d:
            src = copy_fixture(d, "gsi/gsi16_obs_only.gsi", "obs.gsi")
            expected = os.path.join(d.work, "cli.BDT")
            rc, err = cli("reduce", src, "-o", expected)
            self.assertEqual(rc, 0, err)
            self.assertIn("reduced from 0,0,0", err)
            d.start_tslink([src])
            win = d.wait_window(r"^obs\.gsi$")
            d.key("alt+t", window=win)
            time.sleep(0.5)
            d.key("c")
            box = d.wait_window(r"^Compute coordinates$")
            shot(d, "fieldfiles-reduce-report.png")
            d.key("Return", window=box)
            d.wait_gone(box)
            d.wait_title(win, r"--TS Coord\. data file$")
            out = os.path.join(d.work, "win.BDT")
            d.key("ctrl+s", window=win)
            d.choose_file(r"^Save as$", out)
            self.assertEqual(xh.wait_file(out), xh.read_bytes(expected))
            # Undo: the listing again.
            d.key("ctrl+z", window=win)
            d.wait_title(win, r"^obs\.gsi$")

    def test_capture(self):
        with xh.Desktop() as d:
            master, slave = pty.openpty()
            tty.setraw(slave)
            device = os.ttyname(slave)
            try:
                app = d.start_tslink()
                win = d.wait_window(r"^Job1--TS Coord\. data file$")
                with open(os.path.join(xh.TEST_DATA, "gsi", "gsi16_angles.gsi"), "rb") as f:
                    sent = f.read() + bytes(range(256))

                # 1: ends at the idle time-out; the file is opened.
                out = os.path.join(d.work, "site.gsi")
                dialog = self.start_capture(d, win, device, "2", out)
                self.wait_port_open(app, device)
                for at in range(0, len(sent), 700):
                    os.write(master, sent[at:at + 700])
                    time.sleep(0.2)
                got = xh.wait_file(out, timeout=20)
                self.assertEqual(got, sent)
                time.sleep(0.3)
                shot(d, "fieldfiles-capture-done.png", dialog)
                d.key("Escape", window=dialog)
                d.wait_gone(dialog)
                d.answer(r"^Capture from another instrument$", "y")
                box = d.wait_window(r"^Message$")  # the listing's notices
                d.key("Return", window=box)
                d.wait_title(win, r"^site\.gsi$")
                # The journal holds every byte: tslink-cli recover writes them.
                recovered = os.path.join(d.work, "recovered.gsi")
                rc, err = cli("recover", "-o", recovered, env=d.env)
                self.assertEqual(rc, 0, err)
                self.assertEqual(xh.read_bytes(recovered), sent)

                # 2: no time-out; Cancel ends it at once, with what came.
                out2 = os.path.join(d.work, "part.gsi")
                dialog = self.start_capture(d, win, device, "0", out2)
                self.wait_port_open(app, device)
                os.write(master, sent[:500])
                time.sleep(1)
                shot(d, "fieldfiles-capture-running.png", dialog)
                self.assertFalse(os.path.exists(out2))
                pressed = time.monotonic()
                d.key("Escape", window=dialog)  # Cancel
                self.assertEqual(xh.wait_file(out2, timeout=5), sent[:500])
                self.assertLess(time.monotonic() - pressed, 2)
                d.key("Escape", window=dialog)  # Close
                d.wait_gone(dialog)
                d.answer(r"^Capture from another instrument$", "n")
                d.wait_title(win, r"^site\.gsi$")
            finally:
                os.close(master)
                os.close(slave)

    def start_capture(self, d, win, device, idle, out):
        """Communication > Capture from another instrument..., the port,
        idle time-out and file typed into the dialog, then Start."""
        d.key("alt+c", window=win)
        time.sleep(0.5)
        d.key("c")
        dialog = d.wait_window(r"^Capture from another instrument$")
        time.sleep(0.3)
        # The port has the focus; then rate, parity, data bits, idle time, file.
        d.key("ctrl+a", window=dialog)
        d.type(device)
        d.key("Tab", "Tab", "Tab", "Tab", "ctrl+a")
        d.type(idle)
        d.key("Tab", "ctrl+a")
        d.type(out)
        if not getattr(self, "_shown", False):
            self._shown = True
            shot(d, "fieldfiles-capture-dialog.png", dialog)
        d.key("Return")
        return dialog

    def wait_port_open(self, app, device, timeout=10):
        """Waits until tslink holds the device open (its port is set up)."""
        deadline = time.monotonic() + timeout
        while time.monotonic() < deadline:
            fds = os.path.join("/proc", str(app.pid), "fd")
            for fd in os.listdir(fds):
                try:
                    if os.readlink(os.path.join(fds, fd)) == device:
                        time.sleep(0.3)  # its line settings follow the open
                        return
                except OSError:
                    pass
            time.sleep(0.05)
        raise xh.HarnessError("tslink never opened " + device)


if __name__ == "__main__":
    xh.require_tools("xclip")
    part = os.environ.get("TSLINK_X11_PART")
    if part:
        sys.argv[1:1] = ["FieldFilesWindow.test_" + part]
    unittest.main()
