"""Values stay as loaded: with the cursor in each column of row 1 in turn,
the real window opens every job file of tests/data, imports every .pts and
CSV file, and downloads coordinates from tslink-sim (binary and text
records), then saves; each file it writes must be byte for byte what
tslink-cli writes for the same input (update, import, download). Nothing
may be checked, rewritten or refused on the way ("Over range!" must not
show).

CTest runs it once a column (TSLINK_X11_PART), so two columns can run at once.
"""
# ctest parts: PT N E Z CODE

import glob
import os
import shutil
import subprocess
import time
import unittest

import xharness as xh

COLUMNS = ("PT", "N", "E", "Z", "CODE")


def data_files(*patterns):
    found = []
    for p in patterns:
        found += glob.glob(os.path.join(xh.TEST_DATA, "**", p), recursive=True)
    return sorted(set(found))


def cli(*args):
    r = subprocess.run([xh.TSLINK_CLI] + list(args), stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                       timeout=60)
    if r.returncode != 0:
        raise AssertionError("tslink-cli %s: %s" % (" ".join(args), r.stderr.decode(errors="replace")))
    return r.stdout


def cli_notices(*args):
    return bool(subprocess.run([xh.TSLINK_CLI] + list(args), stdout=subprocess.DEVNULL,
                               stderr=subprocess.PIPE, timeout=60).stderr.strip())


def cli_accepts(*args):
    return subprocess.run([xh.TSLINK_CLI] + list(args), stdout=subprocess.DEVNULL,
                          stderr=subprocess.DEVNULL, timeout=60).returncode == 0


class Sim:
    """tslink-sim sending one file's records, on a pseudo-terminal."""

    def __init__(self, desktop, args, log):
        self.out = os.path.join(desktop.work, log)
        with open(self.out, "wb") as f:
            self.proc = desktop.start([xh.TSLINK_SIM] + args + ["--timeout", "30"], stdout=f)
        deadline = time.monotonic() + 10
        self.device = ""
        while not self.device:
            text = xh.read_bytes(self.out).decode()
            if "\n" in text:
                self.device = text.split("\n", 1)[0]
            elif time.monotonic() > deadline:
                raise AssertionError("tslink-sim did not start")
            else:
                time.sleep(0.02)

    def wait(self):
        return self.proc.wait(timeout=30)


class ValuesAsLoaded(unittest.TestCase):
    def setUp(self):
        for what, path in (("TSLINK_EXE", xh.TSLINK_EXE), ("TSLINK_CLI", xh.TSLINK_CLI),
                           ("TSLINK_SIM", xh.TSLINK_SIM), ("TSLINK_TEST_DATA", xh.TEST_DATA)):
            if not path:
                self.skipTest(what + " is not set")

    def test_open_import_and_download_save_what_the_cli_writes(self):
        jobs = data_files("*.BDT", "*.bdt")
        imports = [(f, "pts", 1) for f in data_files("*.pts")] + \
                  [(f, "csv", 2) for f in data_files("*.csv", "*.CSV")]
        # A file the reader refuses (a header naming no column, a damaged
        # record) is no import to compare: its refusal has tests of its own.
        imports = [(f, fmt, t) for f, fmt, t in imports if cli_accepts("import", "-f", fmt, f)]
        # Where tslink-cli tells a notice (a header skipped), the window tells it too.
        import_notices = {f: cli_notices("import", "-f", fmt, f) for f, fmt, _ in imports}
        self.assertGreaterEqual(len(jobs), 15)
        self.assertGreaterEqual(len(imports), 10)
        expected_job = {f: cli("update", f) for f in jobs}
        expected_import = {f: cli("import", "-f", fmt, f) for f, fmt, _ in imports}
        downloads = (["download", os.path.join(xh.TEST_DATA, "link", "job.BDT")],
                     ["download", os.path.join(xh.TEST_DATA, "link", "job.BDT"), "--as", "text"])

        with xh.Desktop() as d:
            # A copy of the program, so its settings file (naming the
            # simulator's port) lives in a scratch folder beside it.
            program = os.path.join(d.work, "prog")
            d.start_tslink(copy_to=program)
            win = d.wait_window(r"^Job1--TS Coord\. data file$")
            n = 0

            def cursor_to(col):
                # Every load leaves the cursor on PT of row 1; Enter moves right.
                if col:
                    d.key(*(["Return"] * col), window=win)

            prompts = []

            def ask_to_save(legend, then):
                # The job was saved and only moved around in since: the
                # command must not ask. If it does, answer No and go on, so
                # the bytes are compared too; the prompt fails the test.
                w = d.wait_window(r"^(Message|%s)$" % then)
                if d.title(w) == "Message":
                    prompts.append(legend)
                    d.key("n", window=w)
                    d.wait_gone(w)

            def no_message(legend):
                shown = [t for t in d.shown() if t in ("Warning", "Message", "tslink")]
                self.assertEqual(shown, [], legend)

            part = os.environ.get("TSLINK_X11_PART")
            for col, name in enumerate(COLUMNS):
                if part and part != name:
                    continue
                for src in jobs:
                    n += 1
                    legend = "%s with the cursor in %s" % (os.path.relpath(src, xh.TEST_DATA), name)
                    copy = os.path.join(d.work, "j%03d.BDT" % n)
                    shutil.copyfile(src, copy)
                    os.utime(copy, (1, 1))
                    cursor_to(col)
                    d.key("ctrl+o", window=win)
                    ask_to_save(legend, "Open")
                    d.choose_file(r"^Open$", copy)
                    d.wait_title(win, r"^j%03d\.BDT--TS Coord\. data file$" % n)
                    no_message(legend)
                    d.key("ctrl+s", window=win)
                    got = xh.wait_file(copy, older_than=10**9)
                    self.assertEqual(got, expected_job[src], legend)

                for src, fmt, file_type in imports:
                    n += 1
                    legend = "import of %s with the cursor in %s" % (os.path.relpath(src, xh.TEST_DATA), name)
                    cursor_to(col)
                    d.key("ctrl+i", window=win)
                    ask_to_save(legend, "Import")
                    d.choose_file(r"^Import$", src, file_type=file_type)
                    if import_notices[src]:
                        d.answer(r"^Import$")
                    no_message(legend)
                    out = os.path.join(d.work, "i%03d.BDT" % n)
                    d.key("ctrl+s", window=win)
                    d.choose_file(r"^Save as$", out)
                    self.assertEqual(xh.wait_file(out), expected_import[src], legend)

                for args in downloads:
                    n += 1
                    legend = "%s with the cursor in %s" % (" ".join(args[2:]) or "binary download", name)
                    # An untitled, unmodified job: Download's New leaves the
                    # cursor where it is.
                    d.key("ctrl+n", window=win)
                    ask_to_save(legend, r"Job[0-9]+--TS Coord\. data file")
                    d.wait_title(win, r"^Job\d+--TS Coord\. data file$")
                    cursor_to(col)
                    sim = Sim(d, args, "sim%03d.out" % n)
                    with open(os.path.join(program, "Commpara"), "wb") as f:
                        f.write(b"[ComPort1]\r\nPort=" + sim.device.encode() + b"\r\nBaudRate=9600\r\n")
                    d.key("F9", window=win)
                    # The settings dialog closed with Escape keeps the port
                    # and unit it loaded.
                    d.cancel_dialog(r"^Settings$")
                    transfer = d.wait_window(r"^Transfer data$")
                    self.assertEqual(sim.wait(), 0, legend)
                    d.wait_gone(transfer, timeout=20)
                    no_message(legend)
                    out = os.path.join(d.work, "d%03d.BDT" % n)
                    d.key("ctrl+s", window=win)
                    d.choose_file(r"^Save as$", out)
                    got = xh.wait_file(out)

                    cli_sim = Sim(d, args, "clisim%03d.out" % n)
                    want = cli("download", "-p", cli_sim.device, "-o", "-", "-q")
                    self.assertEqual(cli_sim.wait(), 0, legend)
                    self.assertEqual(got, want, legend)
            self.assertEqual(prompts, [], "asked to save a job that was saved")


if __name__ == "__main__":
    xh.require_tools()
    unittest.main()
