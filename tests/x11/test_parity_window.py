"""The window and tslink-cli on the same input: the same bytes, and the same
words in the window's messages as on the CLI's stderr (each message's text
is read through Ctrl+C, which copies a message box).

files:
- Import of a CSV file with a header and two records the reader refuses:
  the header notice and each refused record in the CLI's words; the job is
  untitled and Save As, given a bare name, writes the CLI's bytes into the
  CSV's folder.
- Import of a CSV file longer than the table: the cut is told with the
  count left out, and the job saved holds the CLI's first 15999 records.
- Open of a job file longer than the table: the cut is told, the job is
  untitled, and Save As, given a bare name, writes the first 15999 records
  of tslink-cli update into the job's folder.
- Export of a record that is not a number: the window's warning names it
  as the CLI does, and the file holds the CLI's bytes.
- Save As of a coordinate job to a measurement file (.TSM) is refused in
  tslink-cli update's words, and nothing is written.

link (tslink-sim on a pseudo-terminal, once for the window, once for the CLI):
- A download of raw measurements and one of observations, saved from the
  window as .TSM and .TXT, give tslink-cli download's files of those names;
  raw measurements are refused for a coordinate job (.BDT) by both, for
  the same reason, and nothing is written; File > Export of the raw
  measurements writes tslink-cli polar's file.
- Recover download takes the journal tslink-cli recover takes (the newest
  that holds records, past an empty one a killed download left); its
  damaged line is named as recover names it, and the file saved is the one
  recover writes.
- Upload sends what tslink-cli upload sends (the instrument stores the
  same job); a job with a value the instrument cannot take is refused with
  the CLI's words and nothing is sent.
- Recover download of a capture's journal (tslink-cli capture on a
  pseudo-terminal) saves the bytes that came, as tslink-cli recover does,
  and tells what it tells.

TSLINK_SHOTS=DIR keeps screenshots of the messages there.
"""
# ctest parts: files link

import os
import pty
import shutil
import subprocess
import time
import tty
import unittest

import xharness as xh
from xharness import coord_line, numbered_job


def write_file(path, data):
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "wb") as f:
        f.write(data)
    return path


def shot(d, name, window=None):
    folder = os.environ.get("TSLINK_SHOTS")
    if folder:
        d.screenshot(os.path.join(folder, name), window)


def cli(d, *args, status=0, cwd=None):
    """Runs tslink-cli in the Desktop's environment (its journal folder);
    returns its stderr lines without the "tslink-cli COMMAND: " prefix."""
    r = subprocess.run([xh.TSLINK_CLI] + list(args), stdout=subprocess.PIPE, stderr=subprocess.PIPE, timeout=120,
                       env=d.env, cwd=cwd)
    err = r.stderr.decode("utf-8")
    if r.returncode != status:
        raise AssertionError("tslink-cli %s: exit %d, %s" % (" ".join(args), r.returncode, err))
    prefix = "tslink-cli %s: " % args[0]
    return [line[len(prefix):] if line.startswith(prefix) else line for line in err.splitlines()]


def first_lines(data, count):
    return b"".join(data.splitlines(keepends=True)[:count])


class ParityWindow(unittest.TestCase):
    def setUp(self):
        part = os.environ.get("TSLINK_X11_PART")
        if part and part != self.PART:
            self.skipTest("another part")


class Files(ParityWindow):
    PART = "files"

    def test_import_open_and_export_tell_what_the_cli_tells(self):
        with xh.Desktop() as d:
            d.start_tslink()
            win = d.wait_window(r"^Job1--TS Coord\. data file$")

            # Import: a header, a number with a blank inside, a quote never closed.
            survey = write_file(os.path.join(d.work, "field", "survey.csv"),
                                b"PT,N,E,Z,CODE\r\nP1,100.5,200.25,12.0,TREE\r\nP6, 1 234 ,2,3,\r\n"
                                b"P4,1,2,3,X\r\nP5,\"1,2,3\r\n")
            cli_job = os.path.join(d.work, "cli-survey.BDT")
            told = cli(d, "import", "-f", "csv", survey, "-o", cli_job)
            notices = [t for t in told if " refused " not in t]
            refused = [t.split(": refused ", 1)[1] for t in told if ": refused " in t]
            self.assertEqual(notices, ["line 1 is a header, skipped: PT,N,E,Z,CODE"])
            self.assertEqual(refused, ['line 3: N "1 234" has a blank inside', "line 5: a quoted field is never closed"])
            d.key("ctrl+i", window=win)
            d.choose_file(r"^Import$", survey, file_type=2)
            self.assertEqual(d.message(r"^Import$").split("\n"), notices)
            d.wait_window(r"^Import$")
            shot(d, "parity-import-refused.png")
            said = d.message(r"^Import$").split("\n")
            self.assertEqual(said[1:], refused, said)
            d.wait_title(win, r"^Job2--TS Coord\. data file$")
            d.key("ctrl+s", window=win)
            d.choose_file(r"^Save as$", "kept.BDT")
            self.assertEqual(xh.wait_file(os.path.join(d.work, "field", "kept.BDT")), xh.read_bytes(cli_job))

            # Import of more than the table holds: the cut is told with its count.
            long_csv = write_file(os.path.join(d.work, "long", "long.csv"),
                                  b"".join(b"P%d,%d.25,5,1,\r\n" % (i, i) for i in range(1, 16006)))
            cli_long = os.path.join(d.work, "cli-long.BDT")
            self.assertEqual(cli(d, "import", "-f", "csv", long_csv, "-o", cli_long), [])
            d.key("ctrl+i", window=win)
            d.choose_file(r"^Import$", long_csv, file_type=2)
            self.assertEqual(d.message(r"^Import$", timeout=60),
                             "the table holds 15999 rows: the first 15999 of 16005 records are imported, "
                             "6 are left out")
            d.wait_title(win, r"^Job3--TS Coord\. data file$")
            d.key("ctrl+s", window=win)
            d.choose_file(r"^Save as$", "kept.BDT")
            self.assertEqual(xh.wait_file(os.path.join(d.work, "long", "kept.BDT")),
                             first_lines(xh.read_bytes(cli_long), 15999))

            # Open of a job longer than the table: cut, told, untitled.
            big_data = numbered_job(16005)
            big = write_file(os.path.join(d.work, "site", "big.BDT"), big_data)
            updated = subprocess.run([xh.TSLINK_CLI, "update", big], stdout=subprocess.PIPE, check=True,
                                     timeout=120).stdout
            d.key("ctrl+o", window=win)
            d.choose_file(r"^Open$", big)
            self.assertEqual(d.message(r"^Message$", timeout=60),
                             "The file holds more than 15999 records; only the first 15999 were loaded.\n"
                             "Left out, not read: line 16000 to the end of the file, %d of its %d bytes."
                             % (len(big_data) - len(numbered_job(15999)), len(big_data)))
            d.wait_title(win, r"^Job4--TS Coord\. data file$")
            d.key("ctrl+s", window=win)
            d.choose_file(r"^Save as$", "kept.BDT")
            self.assertEqual(xh.wait_file(os.path.join(d.work, "site", "kept.BDT")), first_lines(updated, 15999))

            # Export: the record that is not a number, named in the CLI's words.
            job = write_file(os.path.join(d.work, "site", "j.BDT"),
                             coord_line("P1", "TREE", "1234.567", "-12.5", "0.000") + b"\r\n" +
                             coord_line("BAD", "", "12,5", "7", "1e") + b"\r\n")
            cli_pts = os.path.join(d.work, "cli.pts")
            told = cli(d, "export", "-f", "pts", job, "-o", cli_pts)
            self.assertEqual(told, ['left out line 2 (BAD): N "12,5" is not a number; Z "1e" is not a number'])
            d.key("ctrl+o", window=win)
            d.choose_file(r"^Open$", job)
            d.wait_title(win, r"^j\.BDT--TS Coord\. data file$")
            d.menu(win, 7)  # New, Open, Save, Save as..., Print, Import..., Export...
            out = os.path.join(d.work, "win.pts")
            d.choose_file(r"^Export$", out)
            said = d.message(r"^Export$").split("\n")
            self.assertEqual(["left out " + t for t in said[1:]], told, said)
            self.assertEqual(xh.wait_file(out), xh.read_bytes(cli_pts))

            # Coordinates are never written into a measurement file: Save As
            # refuses it as tslink-cli update does, and writes nothing.
            told = cli(d, "update", "j.BDT", "-o", "j.TSM", status=1, cwd=os.path.dirname(job))
            d.key("ctrl+shift+s", window=win)
            d.choose_file(r"^Save as$", os.path.join(os.path.dirname(job), "j.TSM"))
            self.assertEqual(d.message(r"^tslink$"),
                             "Cannot create file %s. %s" % (os.path.join(os.path.dirname(job), "j.TSM"), told[0]))
            self.assertFalse(os.path.exists(os.path.join(os.path.dirname(job), "j.TSM")))


class Sim:
    """tslink-sim playing one transfer on a pseudo-terminal."""

    def __init__(self, d, *args):
        self.log = os.path.join(d.work, "sim-%d.log" % time.monotonic_ns())
        with open(self.log, "wb") as f:
            self.proc = d.start([xh.TSLINK_SIM] + list(args) + ["--timeout", "60"], stdout=subprocess.PIPE,
                                stderr=f)
        self.device = self.proc.stdout.readline().decode().strip()
        self.proc.stdout.close()

    def done(self):
        status = self.proc.wait(timeout=60)
        if status != 0:
            raise AssertionError("tslink-sim exit %d: %s" % (status, xh.read_bytes(self.log).decode(errors="replace")))


class Link(ParityWindow):
    PART = "link"

    def test_download_recover_and_upload_give_what_the_cli_gives(self):
        with xh.Desktop() as d:
            program = os.path.join(d.work, "bin")
            os.makedirs(program)

            def use_port(device):
                write_file(os.path.join(program, "Commpara"),
                           ("[ComPort1]\r\nPort=%s\r\nBaudRate=9600\r\n" % device).encode())

            use_port("/dev/null")
            d.start_tslink(copy_to=program)
            win = d.wait_window(r"^Job1--TS Coord\. data file$")
            journal_folder = os.path.join(d.data, "tslink", "downloads")

            def window_download(source, caption):
                sim = Sim(d, "download", source)
                use_port(sim.device)
                d.key("F9", window=win)
                d.cancel_dialog(r"^Settings$")  # Escape keeps the port it loaded
                transfer = d.wait_window(r"^Transfer data$")
                sim.done()
                d.wait_gone(transfer, timeout=20)
                d.wait_title(win, caption)

            def save_as(path, file_type):
                d.key("ctrl+shift+s", window=win)
                d.choose_file(r"^Save as$", path, file_type=file_type)
                return xh.wait_file(path)

            def cli_download(source, out):
                sim = Sim(d, "download", source)
                told = cli(d, "download", "-q", "-p", sim.device, "-o", out)
                sim.done()
                return told

            # Raw measurements: the records (.TSM) and their listing (.TXT).
            raw = os.path.join(xh.TEST_DATA, "raw_sample.TSM")
            window_download(raw, r"^Job1--TS Meas\. Data File$")
            # Never into a coordinate job, whichever file type is chosen:
            # tslink-cli download refuses the file, Save As too, for the
            # same reason.
            sim = Sim(d, "download", raw)
            told = cli(d, "download", "-q", "-p", sim.device, "-o", "raw.BDT", status=1, cwd=d.work)
            sim.done()
            reason = "raw.BDT is a coordinate job and is left unchanged"
            self.assertIn("the instrument sent raw measurements; " + reason, told[0])
            for file_type in (1, 2):
                d.key("ctrl+shift+s", window=win)
                d.choose_file(r"^Save as$", os.path.join(d.work, "raw.BDT"), file_type=file_type)
                self.assertEqual(d.message(r"^tslink$"),
                                 "Cannot create file %s. the job holds raw measurements; %s; save it as a .TSM or "
                                 ".TXT file" % (os.path.join(d.work, "raw.BDT"), reason))
                self.assertFalse(os.path.exists(os.path.join(d.work, "raw.BDT")))
            for name, file_type in (("raw.TSM", 1), ("raw.TXT", 2)):
                with self.subTest(download=name):
                    got = save_as(os.path.join(d.work, "win-" + name), file_type)
                    self.assertEqual(cli_download(raw, os.path.join(d.work, "cli-" + name)), [])
                    self.assertEqual(got, xh.read_bytes(os.path.join(d.work, "cli-" + name)))
            # File > Export of the measurements: tslink-cli polar's lines.
            # (Import is disabled for them, and the menu's keys skip it.)
            d.menu(win, 6)
            d.choose_file(r"^Export$", os.path.join(d.work, "win-polar.dat"))
            cli(d, "polar", raw, "-o", os.path.join(d.work, "cli-polar.dat"))
            self.assertEqual(xh.wait_file(os.path.join(d.work, "win-polar.dat")),
                             xh.read_bytes(os.path.join(d.work, "cli-polar.dat")))

            # Observations: their listing.
            obs = os.path.join(xh.TEST_DATA, "link", "observations.txt")
            d.key("ctrl+n", window=win)
            d.wait_title(win, r"^Job[0-9]+--TS Coord\. data file$")
            window_download(obs, r"--TS Meas\. Data File$")
            got = save_as(os.path.join(d.work, "win-obs.TXT"), 2)
            self.assertEqual(cli_download(obs, os.path.join(d.work, "cli-obs.TXT")), [])
            self.assertEqual(got, xh.read_bytes(os.path.join(d.work, "cli-obs.TXT")))

            # Recover: the newest journal (the CLI's observation download),
            # with one entry damaged.
            journal = os.path.join(journal_folder, sorted(os.listdir(journal_folder))[-1])
            data = xh.read_bytes(journal)
            start = data.index(b"\n\n") + 2
            second = data.index(b"\n", start) + 1
            write_file(journal, data[:second] + b"#garbage\n" + data[second:])
            # A download killed before its first record leaves a newer
            # journal that holds none: both take the one before it.
            write_file(os.path.join(journal_folder, "download-29991231-235959-999-1.journal"), data[:start])
            told = cli(d, "recover", "-o", os.path.join(d.work, "cli-rec.TXT"), status=1)
            damaged = [t for t in told if t.endswith(", left out")]
            self.assertEqual(len(damaged), 1, told)
            self.assertIn("1 line of the journal was left out", told)
            d.key("ctrl+n", window=win)
            d.wait_title(win, r"^Job[0-9]+--TS Coord\. data file$")
            d.menu(win, 8)  # File > Recover download...
            dialog = d.wait_window(r"^Recover download$")
            shot(d, "parity-recover-dialog.png", dialog)
            d.key("Return", window=dialog)  # the journal chosen at first
            d.wait_gone(dialog)
            d.wait_window(r"^Recover download$")
            shot(d, "parity-recover.png")
            said = d.message(r"^Recover download$").split("\n")
            self.assertTrue(said[0].startswith("1 line of the journal was left out"), said)
            self.assertEqual([t + ", left out" for t in said[1:]], damaged)
            got = save_as(os.path.join(d.work, "win-rec.TXT"), 2)
            self.assertEqual(got, xh.read_bytes(os.path.join(d.work, "cli-rec.TXT")))

            # Upload: the instrument stores the same job.
            job = os.path.join(d.work, "job.BDT")
            shutil.copyfile(os.path.join(xh.TEST_DATA, "link", "job.BDT"), job)
            d.key("ctrl+o", window=win)
            d.choose_file(r"^Open$", job)
            d.wait_title(win, r"^job\.BDT--TS Coord\. data file$")
            sim = Sim(d, "upload", "-o", os.path.join(d.work, "up-win.BDT"))
            use_port(sim.device)
            d.key("F10", window=win)
            d.cancel_dialog(r"^Settings$")
            d.wait_window(r"^Transfer data$")
            sim.done()
            sim = Sim(d, "upload", "-o", os.path.join(d.work, "up-cli.BDT"))
            cli(d, "upload", "-q", "-p", sim.device, job)
            sim.done()
            d.wait_gone(d.wait_window(r"^Transfer data$"), timeout=20)
            self.assertEqual(xh.read_bytes(os.path.join(d.work, "up-win.BDT")),
                             xh.read_bytes(os.path.join(d.work, "up-cli.BDT")))

            # A value the instrument cannot take: refused before anything opens.
            wide = write_file(os.path.join(d.work, "wide.BDT"),
                              coord_line("P1", "", "1.000", "2.000", "3.000") + b"\r\n" +
                              coord_line("BIG", "", "123456789.5", "2.000", "3.000") + b"\r\n")
            told = cli(d, "upload", "-p", "/dev/null", wide, status=1)
            self.assertTrue(told[0].startswith("Warning: "), told)
            self.assertIn('line 2 (BIG), N "123456789.5": outside the range', told)
            d.key("ctrl+o", window=win)
            d.choose_file(r"^Open$", wide)
            d.wait_title(win, r"^wide\.BDT--TS Coord\. data file$")
            d.key("F10", window=win)
            d.wait_window(r"^Warning$")
            shot(d, "parity-upload-refused.png")
            said = d.message(r"^Warning$")
            self.assertEqual("Warning: " + said, "\n".join(told))
            time.sleep(0.5)
            self.assertEqual(d.windows(r"^(Settings|Transfer data)$"), [], d.shown())

            # Recover of a capture's journal: the bytes that came, saved
            # where the user says, told as tslink-cli recover tells them.
            master, slave = pty.openpty()
            tty.setraw(slave)
            try:
                captured = os.path.join(d.work, "capture.gsi")
                capture = d.start([xh.TSLINK_CLI, "capture", "-q", "-p", os.ttyname(slave), "--idle-timeout", "1",
                                   "-o", captured])
                sent = xh.read_bytes(os.path.join(xh.TEST_DATA, "gsi", "gsi16_angles.gsi"))
                time.sleep(0.5)
                os.write(master, sent)
                self.assertEqual(d.wait_exit(capture, timeout=20), 0)
            finally:
                os.close(master)
                os.close(slave)
            cli_out = os.path.join(d.work, "cli-capture.gsi")
            told = cli(d, "recover", "-o", cli_out)
            self.assertEqual(xh.read_bytes(cli_out), sent)
            os.remove(os.path.join(journal_folder, "download-29991231-235959-999-1.journal"))
            d.menu(win, 8)  # File > Recover download...
            dialog = d.wait_window(r"^Recover download$")
            d.key("Return", window=dialog)  # the newest journal: the capture's
            d.wait_gone(dialog)
            win_out = os.path.join(d.work, "win-capture.gsi")
            d.choose_file(r"^Save as$", win_out)
            d.wait_window(r"^Recover download$")
            shot(d, "parity-recover-capture.png")
            said = d.message(r"^Recover download$")
            self.assertEqual(said.replace(win_out, cli_out), "\n".join(told))
            self.assertEqual(xh.read_bytes(win_out), sent)
            d.answer(r"^Recover download$", "n")  # not opened now


if __name__ == "__main__":
    xh.require_tools("xclip")
    unittest.main()
