"""The main window and the transfer dialogs as the desktop sees them: icon,
class (task bar grouping), size and place kept between runs, disabled tool
buttons that look disabled, the settings dialog in front of the transfer
dialog, a typed port, and "Transfer terminated." on the screen while the
transfer pauses before it closes."""

import os
import re
import subprocess
import time
import unittest

import xharness as xh
from xharness import coord_line

HERE = os.path.dirname(os.path.abspath(__file__))


def xprop(d, window, *props):
    return subprocess.run(["xprop", "-id", str(window)] + list(props), env=d.env, stdout=subprocess.PIPE,
                          stderr=subprocess.DEVNULL, timeout=30).stdout.decode()


def geometry(d, window):
    out = d.xdotool("getwindowgeometry", "--shell", window)
    g = dict(line.split("=") for line in out.split())
    return int(g["X"]), int(g["Y"]), int(g["WIDTH"]), int(g["HEIGHT"])


def magick(*args):
    return subprocess.run(["convert"] + list(args), stdout=subprocess.PIPE, check=True,
                          timeout=30).stdout.decode().strip()


def contrast(png, x, y, w, h):
    """Standard deviation of the grey levels in a part of a picture (0..1)."""
    return float(magick(png, "-crop", "%dx%d+%d+%d" % (w, h, x, y), "+repage", "-colorspace", "Gray",
                        "-format", "%[fx:standard_deviation]", "info:"))


def menu_bar_height(png):
    """Rows from the top down to the tool bar: the first row, below the
    menu captions, whose grey differs from the menu bar's own (the tool
    bar's raised frame)."""
    column = magick(png, "-crop", "1x80+3+0", "+repage", "-colorspace", "Gray", "txt:-").splitlines()[1:]
    greys = [re.search(r"\((\d+)", line).group(1) for line in column]
    bar = greys[2]
    return next(i for i in range(2, len(greys)) if greys[i] != bar)


class Desktop(unittest.TestCase):
    def test_icon_class_and_geometry_kept_between_runs(self):
        with xh.Desktop() as d:
            app = d.start_tslink()
            win = d.wait_window(r"^Job1--TS Coord\. data file$")
            props = xprop(d, win)
            # The icon is there; the class names the desktop file, so the
            # task bar puts the windows under tslink.desktop.
            self.assertRegex(props, r"_NET_WM_ICON\(CARDINAL\) = \s*Icon \(\d+ x \d+\)")
            with open(os.path.join(HERE, "..", "..", "packaging", "tslink.desktop")) as f:
                entry = f.read()
            wm_class = re.search(r'WM_CLASS\(STRING\) = "([^"]*)", "([^"]*)"', props).groups()
            self.assertEqual(wm_class, ("tslink", "tslink"))
            self.assertIn("StartupWMClass=tslink\n", entry)
            self.assertIn("Icon=tslink\n", entry)

            d.xdotool("windowsize", win, 700, 500)
            d.xdotool("windowmove", win, 40, 60)
            time.sleep(0.5)
            placed = geometry(d, win)
            d.key("ctrl+x", window=win)
            d.wait_exit(app)
            d.start_tslink()
            win = d.wait_window(r"^Job1--TS Coord\. data file$")
            time.sleep(0.5)
            self.assertEqual(geometry(d, win), placed)

    def test_disabled_tool_buttons_look_disabled(self):
        with xh.Desktop() as d:
            txt = os.path.join(d.work, "t.TXT")
            with open(txt, "wb") as f:
                f.write(b"text\r\n")
            d.start_tslink()
            win = d.wait_window(r"^Job1--TS Coord\. data file$")
            time.sleep(0.3)
            enabled = d.screenshot(os.path.join(d.work, "enabled.png"), win)
            d.key("ctrl+o", window=win)
            d.choose_file(r"^Open$", txt)
            d.wait_title(win, r"^t\.TXT$")
            time.sleep(0.3)
            disabled = d.screenshot(os.path.join(d.work, "disabled.png"), win)
            # The text view disables Update, Erase, Clear, Find and Upload;
            # each button's picture (20 pixels square in the middle of the
            # button, on the tool bar below the menu bar) loses most of its
            # contrast, while New, Save and Open stay as they were.
            top = menu_bar_height(enabled) + 6 + 4
            for name, x in (("Update", 158), ("Erase", 190), ("Clear", 222), ("Find", 408), ("Upload", 508)):
                on, off = contrast(enabled, x + 4, top, 20, 20), contrast(disabled, x + 4, top, 20, 20)
                self.assertLess(off, 0.6 * on, "%s: contrast %.3f enabled, %.3f disabled" % (name, on, off))
            for name, x in (("New", 10), ("Save", 42), ("Open", 74)):
                self.assertAlmostEqual(contrast(enabled, x + 4, top, 20, 20), contrast(disabled, x + 4, top, 20, 20),
                                       places=3, msg=name)


class Transfer(unittest.TestCase):
    def start_sim(self, d, *args):
        with open(os.path.join(d.work, "sim.out"), "wb") as log:
            sim = d.start([xh.TSLINK_SIM] + list(args), stdout=log)
        deadline = time.monotonic() + 10
        while time.monotonic() < deadline:
            with open(os.path.join(d.work, "sim.out"), "rb") as f:
                first = f.readline().strip()
            if first.startswith(b"/dev/"):
                return sim, first.decode()
            time.sleep(0.05)
        raise AssertionError("tslink-sim printed no device")

    def test_typed_port_over_the_transfer_dialog_then_a_download(self):
        if not xh.TSLINK_SIM:
            self.skipTest("TSLINK_SIM is not set")
        with xh.Desktop() as d:
            job = os.path.join(d.work, "send.BDT")
            with open(job, "wb") as f:
                f.write(coord_line("P1", "C", "10.5", "20.25", "3") + b"\r\n" +
                        coord_line("P2", "", "11", "21", "4") + b"\r\n")
            sim, device = self.start_sim(d, "download", job)
            prog = os.path.join(d.work, "prog")
            d.start_tslink(copy_to=prog)
            win = d.wait_window(r"^Job1--TS Coord\. data file$")
            d.key("F9", window=win)
            transfer = d.wait_window(r"^Transfer data$")
            settings = d.wait_window(r"^Settings$")
            # The settings dialog is in front: above the transfer dialog in
            # the stacking order, and in the same stay-on-top layer, so a
            # window manager cannot put the transfer dialog over it.
            for w in (transfer, settings):
                self.assertIn("_NET_WM_STATE_ABOVE", xprop(d, w, "_NET_WM_STATE"))
            tree = subprocess.run(["xwininfo", "-root", "-children"], env=d.env, stdout=subprocess.PIPE,
                                  timeout=30).stdout.decode()
            order = [int(m, 16) for m in re.findall(r"^\s+(0x[0-9a-f]+)", tree, re.M)]
            # xwininfo lists the root's children top first.
            self.assertLess(order.index(settings), order.index(transfer), tree)
            d.screenshot(os.path.join(d.work, "settings.png"))

            # The port typed into the field (the list has no pseudo-terminals).
            d.key("ctrl+a", window=settings)
            d.type(device)
            d.key("Return")
            d.wait_gone(settings)
            d.wait_gone(transfer, timeout=30)
            d.wait_title(win, r"^Job1--TS Coord\. data file$")
            with open(os.path.join(prog, "Commpara"), "rb") as f:
                self.assertIn(b"Port=" + device.encode() + b"\r\n", f.read())
            # What came is in the job (binary records: three decimals).
            out = os.path.join(d.work, "got.BDT")
            d.key("ctrl+s", window=win)
            d.choose_file(r"^Save as$", out)
            self.assertEqual(xh.wait_file(out), coord_line("P1", "C", "10.500", "20.250", "3.000") + b"\r\n" +
                             coord_line("P2", "", "11.000", "21.000", "4.000") + b"\r\n")
            self.assertEqual(sim.wait(timeout=10), 0)

    def test_transfer_terminated_shows_during_the_closing_pause(self):
        if not xh.TSLINK_SIM:
            self.skipTest("TSLINK_SIM is not set")
        with xh.Desktop() as d:
            job = os.path.join(d.work, "up.BDT")
            with open(job, "wb") as f:
                f.write(b"".join(coord_line("P%d" % i, "", "%d.5" % i, "2", "3") + b"\r\n" for i in range(1, 4)))
            received = os.path.join(d.work, "received.BDT")
            sim, device = self.start_sim(d, "upload", "-o", received)
            prog = os.path.join(d.work, "prog")
            os.makedirs(prog)
            with open(os.path.join(prog, "Commpara"), "wb") as f:
                f.write(b"[ComPort1]\r\nPort=" + device.encode() + b"\r\nBaudRate=9600\r\n")
            d.start_tslink([job], copy_to=prog)
            win = d.wait_window(r"^up\.BDT--TS Coord\. data file$")
            d.key("F10", window=win)
            d.answer(r"^Settings$", "Return")
            transfer = d.wait_window(r"^Transfer data$")
            # The instrument saves what it took once the end byte came; the
            # dialog then pauses two seconds on its last text, without
            # handling any event.
            xh.wait_file(received, timeout=30)
            time.sleep(0.4)
            shot = d.screenshot(os.path.join(d.work, "paused.png"), transfer)
            # "Transfer terminated." is shorter than "Transferring the
            # data.Please wait...": the line must hold text at its start and
            # nothing past the end of the shorter text.
            self.assertGreater(contrast(shot, 25, 14, 110, 20), 0.05)
            self.assertLess(contrast(shot, 165, 14, 140, 20), 0.01)
            d.wait_gone(transfer, timeout=15)


if __name__ == "__main__":
    xh.require_tools("xprop", "xwininfo", "convert")
    unittest.main()
