#!/usr/bin/env python3
"""tslink-cli for Windows, run under Wine, against the Linux build.

Unpacks the Windows zip into an empty folder and runs its tslink-cli.exe
in the Wine prefix given (a fresh one, so nothing but the zip is there).
Each conversion runs once with the Linux tslink-cli and once with the exe,
in copies of the same fixtures, and the exit status, standard output and
every file written must be the same bytes.

Transfers run the same way through a COM port: Wine maps COMn to a
pseudo-terminal (a comN link in the prefix's dosdevices folder) on which
tslink-sim plays the instrument, and what either program received or the
instrument took must be the same bytes.

Environment: WINE (the loader), WINEPREFIX, TSLINK_WINDOWS_ZIP,
TSLINK_CLI and TSLINK_SIM (the Linux programs), TSLINK_DATA (tests/data).
"""
import os
import shutil
import signal
import subprocess
import sys
import tempfile
import time
import tty
import unittest
import zipfile

WINE = os.environ["WINE"]
ZIP = os.environ["TSLINK_WINDOWS_ZIP"]
LINUX_CLI = os.environ["TSLINK_CLI"]
SIM = os.environ.get("TSLINK_SIM", "")
DATA = os.environ["TSLINK_DATA"]
# Holds a file open for itself alone, as Windows programs lock what they
# have open (built beside the zip).
HOLD_FILE = os.path.join(os.path.dirname(ZIP), "hold_file.exe")

# The fixtures every case may read, copied flat into each work folder
# (under another name where Windows gives the name to a device: nul.csv is
# the NUL device there).
RENAMED = {"bad/nul.csv": "zeros.csv"}
FIXTURES = [
    "raw_sample.TSM", "raw_feet.TSM",
    "interchange/job.BDT", "interchange/mixed.BDT", "interchange/format.Commpara",
    "interchange/points.csv", "interchange/points.pts",
    "table/as_loaded.BDT", "table/over_range.BDT",
    "gsi/gsi8_units.gsi", "gsi/gsi16_angles.gsi",
    "bad/junk.BDT", "bad/torn_lines.BDT", "bad/nul.csv",
    "sdr/sdr33_nez.sdr", "sdr/sdr2x_enz_ft_gon.sdr", "rw5/rw5_metres_dms.rw5", "rw5/rw5_feet_gon.rw5",
    "nikon/nikon_metres_dms.raw", "nikon/nikon_usft_gon_enz.raw", "gsi/gsi16_obs_only.gsi",
]

# {legend, arguments, files the command writes, standard input file}.
# Messages go to the console with Windows line ends and are compared
# without them.
CASES = [
    ("version", ["--version"], [], None),
    ("help", ["--help"], [], None),
    ("list", ["list", "raw_sample.TSM"], [], None),
    ("list in feet to a file", ["list", "raw_feet.TSM", "-o", "feet.txt"], ["feet.txt"], None),
    ("polar", ["polar", "raw_sample.TSM", "-o", "polar.dat"], ["polar.dat"], None),
    ("export pts", ["export", "-f", "pts", "job.BDT", "-o", "job.pts"], ["job.pts"], None),
    ("export csv", ["export", "-f", "csv", "job.BDT"], [], None),
    ("export csv-header with GBK names", ["export", "-f", "csv-header", "mixed.BDT", "-o", "m.csv"], ["m.csv"], None),
    ("export dxf", ["export", "-f", "dxf", "job.BDT", "-o", "job.dxf"], ["job.dxf"], None),
    ("export user format", ["export", "-f", "user", "--settings", "format.Commpara", "job.BDT", "-o", "u.txt"],
     ["u.txt"], None),
    ("export strict refuses", ["export", "-f", "pts", "--strict", "mixed.BDT", "-o", "s.pts"], ["s.pts"], None),
    ("export from standard input", ["export", "-f", "csv", "-"], [], "job.BDT"),
    ("import csv", ["import", "-f", "csv", "points.csv", "-o", "p.BDT"], ["p.BDT"], None),
    ("import pts to standard output", ["import", "-f", "pts", "points.pts"], [], None),
    ("import NUL bytes", ["import", "-f", "csv", "zeros.csv", "-o", "n.BDT"], ["n.BDT"], None),
    ("import a GSI field file", ["import", "gsi8_units.gsi", "-o", "g.BDT"], ["g.BDT"], None),
    ("import a GSI field file in feet", ["import", "-u", "ft", "gsi16_angles.gsi", "-o", "g16.BDT"], ["g16.BDT"],
     None),
    ("import a field file --strict", ["import", "--strict", "gsi16_angles.gsi", "-o", "g16s.BDT"], ["g16s.BDT"],
     None),
    ("import SDR33 named", ["import", "-f", "sdr", "sdr33_nez.sdr", "-o", "s.BDT"], ["s.BDT"], None),
    ("import SDR2x in feet", ["import", "-u", "ft", "sdr2x_enz_ft_gon.sdr", "-o", "s2.BDT"], ["s2.BDT"], None),
    ("import RW5 named", ["import", "-f", "rw5", "rw5_metres_dms.rw5", "-o", "r.BDT"], ["r.BDT"], None),
    ("import Nikon named", ["import", "-f", "nikon", "nikon_metres_dms.raw", "-o", "k.BDT"], ["k.BDT"], None),
    ("import a field file as the wrong format", ["import", "-f", "nikon", "sdr33_nez.sdr", "-o", "w.BDT"],
     ["w.BDT"], None),
    ("list a GSI field file", ["list", "gsi8_units.gsi"], [], None),
    ("list an SDR field file to a file", ["list", "sdr2x_enz_ft_gon.sdr", "-o", "sdr.txt"], ["sdr.txt"], None),
    ("list an RW5 field file", ["list", "-f", "rw5", "rw5_feet_gon.rw5"], [], None),
    ("list a Nikon field file", ["list", "nikon_usft_gon_enz.raw"], [], None),
    ("list a file of no field format", ["list", "job.BDT"], [], None),
    ("reduce measurements", ["reduce", "raw_sample.TSM", "-o", "red.BDT"], ["red.BDT"], None),
    ("reduce in feet with refraction and orientation",
     ["reduce", "-u", "ft", "--refraction", "0.13", "--orient", "raw_sample.TSM"], [], None),
    ("reduce a field file from a station", ["reduce", "--station", "1000,2000,50", "rw5_metres_dms.rw5", "-o",
                                            "rf.BDT"], ["rf.BDT"], None),
    ("reduce GSI observations", ["reduce", "gsi16_obs_only.gsi"], [], None),
    ("reduce from standard input", ["reduce", "-"], [], "raw_feet.TSM"),
    ("update", ["update", "as_loaded.BDT", "-o", "a.BDT"], ["a.BDT"], None),
    ("update over range", ["update", "over_range.BDT", "-o", "o.BDT"], ["o.BDT"], None),
    ("update torn lines", ["update", "torn_lines.BDT", "-o", "t.BDT"], ["t.BDT"], None),
    ("update in place over its input", ["update", "junk.BDT", "-o", "junk.BDT"], ["junk.BDT"], None),
    ("missing input", ["export", "-f", "csv", "nothere.BDT", "-o", "x.csv"], ["x.csv"], None),
    ("unknown format", ["export", "-f", "xyz", "job.BDT"], [], None),
]
# Cases whose message names the GIS formats the Linux build has.
GIS_IN_MESSAGE = {"unknown format"}

# The GIS formats are not in the Windows build: usage errors that say why.
GIS_REFUSALS = [
    ["export", "-f", "gpkg", "job.BDT", "-o", "job.gpkg"],
    ["export", "-f", "csv", "--crs", "EPSG:4326", "job.BDT"],
    ["import", "-f", "gis", "site.kml", "-o", "site.BDT"],
    ["import", "-f", "csv", "--layer", "pts", "points.csv", "-o", "p.BDT"],
]


# Windows file names: a folder named in Chinese on drive C:, reached as
# Windows users write it. {d} is that folder (C:\测量 for Windows, a folder
# of the same files for Linux), {s} the separator, {c} the folder's name
# in a path relative to C:\ (the Windows run's working folder).
PATH_CASES = [
    ("export dxf into the same folder", ["export", "-f", "dxf", "{d}{s}site.BDT", "-o", "{d}{s}site.dxf"],
     ["site.dxf"]),
    ("a Chinese file name, forward slashes", ["import", "-f", "csv", "{d}/点.csv", "-o", "{d}{s}点.BDT"], ["点.BDT"]),
    ("update in place replaces the file", ["update", "{d}{s}site.BDT", "-o", "{d}{s}site.BDT"], ["site.BDT"]),
    ("settings file in the folder", ["export", "-f", "user", "--settings", "{d}{s}设置.Commpara", "{d}{s}site.BDT",
                                     "-o", "{d}{s}用户.txt"], ["用户.txt"]),
    ("a measurement listing", ["list", "{d}{s}测站.TSM", "-o", "{d}{s}测站.txt"], ["测站.txt"]),
    ("relative to the working folder", ["polar", "{c}{s}测站.TSM", "-o", "{c}{s}测站.dat"], ["测站.dat"]),
    ("a field file's import", ["import", "{d}{s}外业.sdr", "-o", "{d}{s}外业.BDT"], ["外业.BDT"]),
    ("a field file's listing", ["list", "{d}{s}外业.sdr", "-o", "{d}{s}外业.txt"], ["外业.txt"]),
    ("a reduce", ["reduce", "{d}{s}测站.TSM", "-o", "{d}{s}计算.BDT"], ["计算.BDT"]),
]
PATH_FIXTURES = {"site.BDT": "interchange/job.BDT", "点.csv": "interchange/points.csv",
                 "设置.Commpara": "interchange/format.Commpara", "测站.TSM": "raw_sample.TSM",
                 "外业.sdr": "sdr/sdr33_nez.sdr"}


def wine_env():
    env = dict(os.environ)
    env["WINEDEBUG"] = "-all"
    # Wine reads the Unix command line in the locale's character set.
    env["LANG"] = "C.UTF-8"
    return env


def run_windows(exe, args, cwd, stdin=None, timeout=120):
    return subprocess.run([WINE, exe] + args, cwd=cwd, stdin=stdin, capture_output=True,
                          env=wine_env(), timeout=timeout)


class WindowsZip(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.tmp = tempfile.mkdtemp(prefix="tslink-wine-")
        cls.app = os.path.join(cls.tmp, "app")
        os.mkdir(cls.app)
        with zipfile.ZipFile(ZIP) as z:
            z.extractall(cls.app)
        cls.exe = os.path.join(cls.app, "tslink-cli.exe")

    @classmethod
    def tearDownClass(cls):
        shutil.rmtree(cls.tmp, ignore_errors=True)

    def work_folder(self, name):
        folder = os.path.join(self.tmp, name)
        os.mkdir(folder)
        for f in FIXTURES:
            shutil.copy(os.path.join(DATA, f), os.path.join(folder, RENAMED.get(f, os.path.basename(f))))
        return folder

    def test_zip_holds_the_program_its_readme_and_licence(self):
        with zipfile.ZipFile(ZIP) as z:
            self.assertEqual(sorted(z.namelist()), ["LICENSE.txt", "README.txt", "tslink-cli.exe"])
            readme = z.read("README.txt")
        self.assertIn(b"\r\n", readme)
        self.assertNotIn(b"\n", readme.replace(b"\r\n", b""))
        self.assertIn(b"COM1", readme)
        self.assertIn(b"%LOCALAPPDATA%\\tslink\\downloads", readme)

    def test_conversions_match_the_linux_build(self):
        for i, (legend, args, outputs, stdin) in enumerate(CASES):
            with self.subTest(legend):
                lin = self.work_folder(f"lin{i}")
                win = self.work_folder(f"win{i}")
                lin_in = open(os.path.join(lin, stdin), "rb") if stdin else subprocess.DEVNULL
                win_in = open(os.path.join(win, stdin), "rb") if stdin else subprocess.DEVNULL
                try:
                    lr = subprocess.run([LINUX_CLI] + args, cwd=lin, stdin=lin_in, capture_output=True,
                                        timeout=60)
                    wr = run_windows(self.exe, args, win, stdin=win_in)
                finally:
                    for f in (lin_in, win_in):
                        if f is not subprocess.DEVNULL:
                            f.close()
                self.assertEqual(wr.returncode, lr.returncode, wr.stderr.decode(errors="replace"))
                self.assertEqual(wr.stdout, lr.stdout)
                if legend not in GIS_IN_MESSAGE:
                    self.assertEqual(wr.stderr.replace(b"\r\n", b"\n"), lr.stderr)
                for out in outputs:
                    lp, wp = os.path.join(lin, out), os.path.join(win, out)
                    self.assertEqual(os.path.exists(wp), os.path.exists(lp), out)
                    if os.path.exists(lp):
                        with open(lp, "rb") as a, open(wp, "rb") as b:
                            self.assertEqual(b.read(), a.read(), out)
                # Nothing else is left behind (no temporary file of a save).
                self.assertEqual(sorted(os.listdir(win)), sorted(os.listdir(lin)))

    def test_windows_paths_outside_ascii(self):
        drive_c = os.path.join(os.environ["WINEPREFIX"], "drive_c")
        for i, (legend, args, outputs) in enumerate(PATH_CASES):
            with self.subTest(legend):
                lin = os.path.join(self.tmp, f"path{i}", "测量")
                win = os.path.join(drive_c, "测量")
                shutil.rmtree(win, ignore_errors=True)
                for folder in (lin, win):
                    os.makedirs(folder)
                    for name, source in PATH_FIXTURES.items():
                        shutil.copy(os.path.join(DATA, source), os.path.join(folder, name))
                fill = lambda a, d, sep, c: a.replace("{d}", d).replace("{s}", sep).replace("{c}", c)
                lr = subprocess.run([LINUX_CLI] + [fill(a, lin, "/", "测量") for a in args],
                                    cwd=os.path.dirname(lin), capture_output=True, timeout=60)
                wr = run_windows(self.exe, [fill(a, "C:\\测量", "\\", "测量") for a in args], drive_c)
                self.assertEqual(lr.returncode, 0, lr.stderr)
                self.assertEqual(wr.returncode, 0, wr.stderr.decode(errors="replace"))
                for out in outputs:
                    with open(os.path.join(lin, out), "rb") as a, open(os.path.join(win, out), "rb") as b:
                        self.assertEqual(b.read(), a.read(), out)
                self.assertEqual(sorted(os.listdir(win)), sorted(os.listdir(lin)))
                shutil.rmtree(win)

    def test_gis_formats_are_refused_with_the_reason(self):
        win = self.work_folder("gis")
        for args in GIS_REFUSALS:
            with self.subTest(" ".join(args)):
                r = run_windows(self.exe, args, win)
                self.assertEqual(r.returncode, 2)
                self.assertIn(b"built without GDAL", r.stderr)
                self.assertNotIn(b"not found", r.stderr)
        help_text = run_windows(self.exe, ["export", "--help"], win).stdout
        self.assertNotIn(b"gpkg", help_text)
        self.assertNotIn(b"--crs", help_text)


    def test_help_examples_name_a_com_port(self):
        # The examples of the commands that take -p name a port as Windows
        # names one.
        for command in ("download", "upload", "capture"):
            with self.subTest(command):
                r = run_windows(self.exe, [command, "--help"], self.app)
                self.assertEqual(r.returncode, 0, r.stderr)
                out = r.stdout.decode("utf-8")
                self.assertIn("tslink-cli %s -p COM3 " % command, out)
                self.assertNotIn("ttyUSB0", out)
                self.assertNotIn("/dev/", out)

    def test_output_held_by_another_program(self):
        # An output another program holds open for itself is named with the
        # reason an input held so gets; it keeps what it held.
        work = self.work_folder("held")
        for legend, args, out in [
            ("export", ["export", "-f", "csv", "job.BDT", "-o", "held.csv"], "held.csv"),
            ("field file import", ["import", "gsi8_units.gsi", "-o", "held.BDT"], "held.BDT"),
            ("listing", ["list", "raw_sample.TSM", "-o", "held.txt"], "held.txt"),
            ("update", ["update", "job.BDT", "-o", "held2.BDT"], "held2.BDT"),
        ]:
            with self.subTest(legend):
                holder = subprocess.Popen([WINE, HOLD_FILE, out], cwd=work, stdin=subprocess.PIPE,
                                          stdout=subprocess.PIPE, env=wine_env())
                try:
                    self.assertEqual(holder.stdout.readline().strip(), b"held")
                    r = run_windows(self.exe, args, work)
                    err = r.stderr.decode("utf-8")
                    self.assertEqual(r.returncode, 1, err)
                    # The import's notices come first.
                    self.assertEqual(err.splitlines()[-1],
                                     "tslink-cli %s: %s: the file is in use by another program" % (args[0], out))
                    self.assertNotIn("Permission denied", err)
                finally:
                    holder.stdin.close()
                    holder.wait(timeout=30)
                    holder.stdout.close()
                with open(os.path.join(work, out), "rb") as f:
                    self.assertEqual(f.read(), b"")
                self.assertEqual([f for f in os.listdir(work) if f.startswith(".tslink-")], [])

    def test_settings_file_beside_the_program(self):
        # The zip unpacked into a folder named in Chinese, its settings file
        # beside the exe: export -f user takes the format from there as the
        # Linux build takes it from --settings.
        app = os.path.join(os.environ["WINEPREFIX"], "drive_c", "测量工具")
        shutil.rmtree(app, ignore_errors=True)
        with zipfile.ZipFile(ZIP) as z:
            z.extractall(app)
        exe = os.path.join(app, "tslink-cli.exe")
        settings = os.path.join(app, "Commpara")
        shutil.copy(os.path.join(DATA, "interchange", "format.Commpara"), settings)
        work = self.work_folder("settings")
        lr = subprocess.run([LINUX_CLI, "export", "-f", "user", "--settings", "format.Commpara", "job.BDT"], cwd=work,
                            capture_output=True, timeout=60)
        self.assertEqual(lr.returncode, 0, lr.stderr)
        try:
            os.chmod(settings, 0o444)
            for legend, args in [("found beside the program", []),
                                 ("named by --settings", ["--settings", "C:\\测量工具\\Commpara"])]:
                with self.subTest(legend):
                    r = run_windows(exe, ["export", "-f", "user"] + args + ["job.BDT"], work)
                    self.assertEqual(r.returncode, 0, r.stderr.decode(errors="replace"))
                    self.assertEqual(r.stdout, lr.stdout)
            # Held by another program: the message names the file and why;
            # nothing is written.
            holder = subprocess.Popen([WINE, HOLD_FILE, "C:\\测量工具\\Commpara"], stdin=subprocess.PIPE,
                                      stdout=subprocess.PIPE, env=wine_env())
            try:
                self.assertEqual(holder.stdout.readline().strip(), b"held")
                for legend, args in [("found beside the program", []),
                                     ("named by --settings", ["--settings", "C:\\测量工具\\Commpara"])]:
                    with self.subTest("held, " + legend):
                        r = run_windows(exe, ["export", "-f", "user"] + args + ["job.BDT", "-o", "u.txt"], work)
                        self.assertEqual(r.returncode, 1, r.stderr)
                        err = r.stderr.decode("utf-8")
                        self.assertIn("C:\\测量工具\\Commpara", err)
                        self.assertIn("in use by another program", err)
                        self.assertEqual(err.count("\n"), 1, err)
                        self.assertFalse(os.path.exists(os.path.join(work, "u.txt")))
            finally:
                holder.stdin.close()
                holder.wait(timeout=30)
                holder.stdout.close()
        finally:
            os.chmod(settings, 0o644)
            shutil.rmtree(app, ignore_errors=True)


class Instrument:
    """tslink-sim on a pseudo-terminal, reachable from Wine as COM`com`."""

    def __init__(self, folder, args, com=None):
        self.out = open(os.path.join(folder, "sim.err"), "wb")
        self.proc = subprocess.Popen([SIM] + args + ["--timeout", "30"], cwd=folder, stdout=subprocess.PIPE,
                                     stderr=self.out)
        self.device = self.proc.stdout.readline().decode().strip()
        if com:
            link = os.path.join(os.environ["WINEPREFIX"], "dosdevices", f"com{com}")
            if os.path.lexists(link):
                os.remove(link)
            os.symlink(self.device, link)

    def finish(self):
        try:
            self.proc.wait(timeout=40)
        except subprocess.TimeoutExpired:
            self.proc.kill()
            self.proc.wait()
        self.proc.stdout.close()
        self.out.close()
        return self.proc.returncode


class FieldLine:
    """A pseudo-terminal on which the test plays an instrument sending a
    field file from its menu (no handshake): reachable from Wine as
    COM`com`, from Linux by its device path."""

    def __init__(self, com=None):
        self.master, self.slave = os.openpty()
        tty.setraw(self.slave)
        self.device = os.ttyname(self.slave)
        if com:
            link = os.path.join(os.environ["WINEPREFIX"], "dosdevices", f"com{com}")
            if os.path.lexists(link):
                os.remove(link)
            os.symlink(self.device, link)

    def send(self, data):
        for i in range(0, len(data), 256):
            os.write(self.master, data[i:i + 256])
            time.sleep(0.01)

    def close(self):
        os.close(self.master)
        os.close(self.slave)


def wait_for(what, seconds=30):
    deadline = time.monotonic() + seconds
    while not what():
        if time.monotonic() > deadline:
            raise AssertionError("gave up waiting")
        time.sleep(0.05)


def files_in(folder):
    return sorted(os.path.join(folder, f) for f in os.listdir(folder)) if os.path.isdir(folder) else []


LINK = os.path.join(DATA, "link")
# {legend, tslink-sim arguments, tslink-cli arguments, files to compare}:
# OUT is what tslink-cli writes, UP what the instrument took.
TRANSFERS = [
    ("download a job", ["download", f"{LINK}/job.BDT"], ["download", "-o", "got.BDT"], ["got.BDT"]),
    ("download a job in feet", ["download", f"{LINK}/job.BDT"], ["download", "-u", "ft", "-o", "got.BDT"],
     ["got.BDT"]),
    ("download text records", ["download", f"{LINK}/job.BDT", "--as", "text"], ["download", "-o", "got.BDT"],
     ["got.BDT"]),
    ("download measurements", ["download", f"{DATA}/raw_sample.TSM"], ["download", "-o", "got.TSM"], ["got.TSM"]),
    ("download with line faults", ["download", f"{LINK}/job.BDT", "--faults", "0.5", "--seed", "7"],
     ["download", "-o", "got.BDT"], ["got.BDT"]),
    ("upload binary", ["upload", "-o", "up.BDT"], ["upload", f"job.BDT"], ["up.BDT"]),
    ("upload text", ["upload", "-o", "up.BDT", "--form", "text"], ["upload", "job.BDT"], ["up.BDT"]),
    ("upload from feet", ["upload", "-o", "up.BDT"], ["upload", "-u", "ft", "job.BDT"], ["up.BDT"]),
]


class WindowsLink(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.tmp = tempfile.mkdtemp(prefix="tslink-wine-link-")
        with zipfile.ZipFile(ZIP) as z:
            z.extractall(os.path.join(cls.tmp, "app"))
        cls.exe = os.path.join(cls.tmp, "app", "tslink-cli.exe")

    @classmethod
    def tearDownClass(cls):
        shutil.rmtree(cls.tmp, ignore_errors=True)

    def folder(self, name):
        f = os.path.join(self.tmp, name)
        os.mkdir(f)
        shutil.copy(os.path.join(LINK, "job.BDT"), f)
        return f

    def journals(self):
        drive_c = os.path.join(os.environ["WINEPREFIX"], "drive_c", "users")
        found = []
        for root, _, files in os.walk(drive_c):
            if root.replace("\\", "/").endswith("AppData/Local/tslink/downloads"):
                found += [os.path.join(root, f) for f in files]
        return found

    def linux_env(self):
        # The Linux build keeps its journals in a data folder of the test's.
        return dict(os.environ, XDG_DATA_HOME=os.path.join(self.tmp, "linux-data"))

    def linux_journals(self):
        return files_in(os.path.join(self.tmp, "linux-data", "tslink", "downloads"))

    def test_transfers_match_the_linux_build(self):
        for i, (legend, sim_args, cli_args, compare) in enumerate(TRANSFERS):
            with self.subTest(legend):
                lin, win = self.folder(f"lin{i}"), self.folder(f"win{i}")
                sim = Instrument(lin, sim_args)
                lr = subprocess.run([LINUX_CLI] + cli_args[:1] + ["-p", sim.device] + cli_args[1:], cwd=lin,
                                    capture_output=True, timeout=60, env=self.linux_env())
                self.assertEqual(sim.finish(), 0)
                device = sim.device
                sim = Instrument(win, sim_args, com=5)
                wr = run_windows(self.exe, cli_args[:1] + ["-p", "COM5"] + cli_args[1:], win)
                self.assertEqual(sim.finish(), 0, wr.stderr)
                self.assertEqual(lr.returncode, 0, lr.stderr)
                self.assertEqual(wr.returncode, 0, wr.stderr.decode(errors="replace"))
                self.assertEqual(wr.stdout, lr.stdout)
                # The port's name differs; the rest of the messages not.
                self.assertEqual(wr.stderr.replace(b"\r\n", b"\n").replace(b"\\\\.\\COM5", b"PORT"),
                                 lr.stderr.replace(device.encode(), b"PORT"))
                for name in compare:
                    with open(os.path.join(lin, name), "rb") as a, open(os.path.join(win, name), "rb") as b:
                        self.assertEqual(b.read(), a.read(), name)
                if cli_args[0] == "download":
                    self.recover_matches(lin, win, "rec" + os.path.splitext(compare[0])[1])
        with open(os.path.join(LINK, "job.down_m.BDT"), "rb") as a, open(os.path.join(self.tmp, "win0", "got.BDT"),
                                                                         "rb") as b:
            self.assertEqual(b.read(), a.read())

    def recover_matches(self, lin, win, out):
        """recover of the newest journal, and of the other build's journal
        named by its path, writes the same bytes in both builds."""
        lr = subprocess.run([LINUX_CLI, "recover", "-o", out], cwd=lin, capture_output=True, timeout=60,
                            env=self.linux_env())
        wr = run_windows(self.exe, ["recover", "-o", out], win)
        self.assertEqual(lr.returncode, 0, lr.stderr)
        self.assertEqual(wr.returncode, 0, wr.stderr.decode(errors="replace"))
        with open(os.path.join(lin, out), "rb") as a, open(os.path.join(win, out), "rb") as b:
            recovered = a.read()
            self.assertEqual(b.read(), recovered, out)
        newest = lambda files: max(files, key=os.path.getmtime)
        shutil.copy(newest(self.linux_journals()), os.path.join(win, "from-linux.journal"))
        shutil.copy(newest(self.journals()), os.path.join(lin, "from-windows.journal"))
        wr = run_windows(self.exe, ["recover", "from-linux.journal", "-o", "x" + out], win)
        lr = subprocess.run([LINUX_CLI, "recover", "from-windows.journal", "-o", "x" + out], cwd=lin,
                            capture_output=True, timeout=60)
        self.assertEqual(wr.returncode, 0, wr.stderr.decode(errors="replace"))
        self.assertEqual(lr.returncode, 0, lr.stderr)
        for folder in (lin, win):
            with open(os.path.join(folder, "x" + out), "rb") as f:
                self.assertEqual(f.read(), recovered, folder)

    def capture(self, folder, line, port, journals, send, ctrl_c, windows, args):
        """tslink-cli capture on `line` while the test sends `send`; ends at
        the idle time-out or, with `ctrl_c`, by Ctrl-C once the journal
        holds every byte."""
        before = journals()
        cmd = ([WINE, self.exe] if windows else [LINUX_CLI]) + ["capture", "-p", port] + args
        proc = subprocess.Popen(cmd, cwd=folder, stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                                env=wine_env() if windows else self.linux_env())
        try:
            # The journal is made once the port is open.
            wait_for(lambda: len(journals()) > len(before))
            journal = [j for j in journals() if j not in before][0]
            line.send(send)
            if ctrl_c:
                wait_for(lambda: os.path.getsize(journal) > len(send))
                time.sleep(0.3)
                proc.send_signal(signal.SIGINT)
            out, err = proc.communicate(timeout=60)
        finally:
            if proc.poll() is None:
                proc.kill()
                proc.communicate()
        return proc.returncode, out, err, journal

    def test_capture_matches_the_linux_build(self):
        with open(os.path.join(DATA, "gsi", "gsi8_units.gsi"), "rb") as f:
            gsi = f.read()
        with open(os.path.join(DATA, "sdr", "sdr33_nez.sdr"), "rb") as f:
            sdr = f.read()
        # {legend, bytes sent, capture's options, Ctrl-C ends it}
        cases = [
            ("a GSI file, ended by the idle time", gsi, ["--idle-timeout", "2", "-o", "got.gsi"], False),
            ("an SDR file at 7E1, 19200 baud", sdr,
             ["-b", "19200", "--parity", "even", "--data-bits", "7", "--idle-timeout", "2", "-o", "got.sdr"], False),
            ("a GSI file, ended by Ctrl-C", gsi, ["-o", "got.gsi"], True),
            ("nothing comes", b"", ["--idle-timeout", "1", "-o", "got.gsi"], False),
        ]
        for i, (legend, data, args, ctrl_c) in enumerate(cases):
            with self.subTest(legend):
                lin, win = self.folder(f"cap-lin{i}"), self.folder(f"cap-win{i}")
                line = FieldLine()
                try:
                    lr = self.capture(lin, line, line.device, self.linux_journals, data, ctrl_c, False, args)
                    lin_device = line.device
                finally:
                    line.close()
                line = FieldLine(com=9)
                try:
                    wr = self.capture(win, line, "COM9", self.journals, data, ctrl_c, True, args)
                finally:
                    line.close()
                self.assertEqual(wr[0], lr[0], wr[2])
                self.assertEqual(wr[1], lr[1])
                self.assertEqual(wr[2].replace(b"\r\n", b"\n").replace(b"\\\\.\\COM9", b"PORT"),
                                 lr[2].replace(lin_device.encode(), b"PORT"))
                out = args[-1]
                self.assertEqual(os.path.exists(os.path.join(win, out)), bool(data))
                if data:
                    with open(os.path.join(win, out), "rb") as f:
                        self.assertEqual(f.read(), data)
                    # The capture's journal gives the bytes back, in either build.
                    shutil.copy(wr[3], os.path.join(lin, "from-windows.journal"))
                    r = subprocess.run([LINUX_CLI, "recover", "from-windows.journal", "-o", "again" + out[3:]],
                                       cwd=lin, capture_output=True, timeout=60)
                    self.assertEqual(r.returncode, 0, r.stderr)
                    r = run_windows(self.exe, ["recover", "-o", "again" + out[3:]], win)
                    self.assertEqual(r.returncode, 0, r.stderr)
                    for folder in (lin, win):
                        with open(os.path.join(folder, "again" + out[3:]), "rb") as f:
                            self.assertEqual(f.read(), data, folder)

    def test_ctrl_c_ends_a_stalled_download_and_keeps_what_came(self):
        win = self.folder("stalled")
        for old in self.journals():
            os.remove(old)
        sim = Instrument(win, ["download", f"{LINK}/job.BDT", "--stall-at", "2", "--verbose"], com=6)
        proc = subprocess.Popen([WINE, self.exe, "download", "-p", "COM6", "-o", "cut.BDT"], cwd=win,
                                stdout=subprocess.PIPE, stderr=subprocess.PIPE, env=wine_env())
        # Wait until the instrument has handed over the record before the stall.
        log = os.path.join(win, "sim.err")
        deadline = time.monotonic() + 30
        def stalled():
            with open(log, "rb") as f:
                return b"stalled" in f.read()
        while not stalled() and time.monotonic() < deadline:
            time.sleep(0.05)
        time.sleep(0.5)
        sent = time.monotonic()
        # Wine turns SIGINT into the console's Ctrl-C event.
        proc.send_signal(signal.SIGINT)
        _, err = proc.communicate(timeout=30)
        took = time.monotonic() - sent
        print(f"\nCtrl-C to exit under Wine: {took:.2f} s", file=sys.stderr)
        sim.finish()
        self.assertEqual(proc.returncode, 3, err)
        self.assertIn(b"cancelled", err)
        # Far below the 20 s block time-out the stall would otherwise take.
        self.assertLess(took, 5)
        with open(os.path.join(win, "cut.BDT"), "rb") as f:
            cut = f.read()
        self.assertEqual(cut.count(b"\r\n"), 1)
        # The journal under %LOCALAPPDATA% gives the same job back.
        journals = self.journals()
        self.assertEqual(len(journals), 1, journals)
        r = run_windows(self.exe, ["recover", "-o", "again.BDT"], win)
        self.assertEqual(r.returncode, 0, r.stderr)
        with open(os.path.join(win, "again.BDT"), "rb") as f:
            self.assertEqual(f.read(), cut)

    def test_stalled_instrument_ends_at_the_idle_time(self):
        win = self.folder("idle")
        sim = Instrument(win, ["download", f"{LINK}/job.BDT", "--silent-after", "1"], com=7)
        r = run_windows(self.exe, ["download", "-p", "COM7", "--idle-timeout", "2", "-o", "idle.BDT"], win)
        sim.finish()
        self.assertEqual(r.returncode, 3, r.stderr)
        self.assertIn(b"nothing came from the instrument for the idle time", r.stderr)
        self.assertTrue(os.path.exists(os.path.join(win, "idle.BDT")))

    def test_missing_busy_and_wrong_ports_fail_with_status_3(self):
        win = self.folder("ports")
        sim = Instrument(win, ["upload", "-o", "up.BDT"], com=8)
        holder = subprocess.Popen([WINE, self.exe, "download", "-p", "COM8", "-o", "held.BDT"], cwd=win,
                                  stdout=subprocess.PIPE, stderr=subprocess.PIPE, env=wine_env())
        try:
            time.sleep(3)
            cases = [
                ("missing", ["download", "-p", "COM199", "-o", "x.BDT"], b"Cannot open port COM199"),
                ("busy", ["upload", "-p", "COM8", "job.BDT"], b"Cannot open port COM8"),
                ("not a port", ["download", "-p", "ttyUSB0", "-o", "x.BDT"], b"Cannot open port ttyUSB0"),
                ("past COM256", ["download", "-p", "COM257", "-o", "x.BDT"], b"Cannot open port COM257"),
            ]
            for legend, args, message in cases:
                with self.subTest(legend):
                    r = run_windows(self.exe, args, win)
                    self.assertEqual(r.returncode, 3, r.stderr)
                    self.assertIn(message, r.stderr)
                    self.assertEqual(r.stderr.count(b"\n"), 1, r.stderr)
        finally:
            holder.send_signal(signal.SIGINT)
            holder.communicate(timeout=30)
            sim.proc.kill()
            sim.finish()


if __name__ == "__main__":
    unittest.main(verbosity=2)
