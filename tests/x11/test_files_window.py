"""Files and downloads through the real window on the virtual X server.

- Open of a job of 1.2 GB (16005 records, then a sparse tail): the window
  reads only what its table holds, says so in a message, stays small, and
  Save asks for a new name and writes the 15999 records it kept.
- Export onto the open job's own file, by name and through a link, is
  refused with a message and the job file keeps its bytes.
- Save through a symbolic link writes its target, which keeps its mode;
  Save of a read-only job is refused with a message and leaves the file.
- A download from an instrument that sends nothing, cancelled: the window
  keeps the job it had, unchanged and not marked modified.
- A download longer than the table: the window says what it did with the
  points past the table and saves all of them on request.
- Import of a CSV file with a header line: the window tells what
  tslink-cli import tells, shows the job untitled, and Save As, given a bare
  name, writes the CLI's bytes into the folder the CSV came from.

TSLINK_SHOTS=DIR keeps screenshots of the messages there.
"""

import os
import subprocess
import time
import unittest

import xharness as xh
from xharness import coord_line, numbered_job


def write_file(path, data):
    with open(path, "wb") as f:
        f.write(data)
    return data


def shot(d, name, window=None):
    folder = os.environ.get("TSLINK_SHOTS") or d.work
    return d.screenshot(os.path.join(folder, name), window)


def peak_rss_kib(pid):
    with open("/proc/%d/status" % pid) as f:
        for line in f:
            if line.startswith("VmHWM:"):
                return int(line.split()[1])
    raise xh.HarnessError("no VmHWM for %d" % pid)


def start_with_port(d, device, args=()):
    """tslink run from a folder of its own whose settings name `device`."""
    folder = os.path.join(d.work, "bin")
    os.makedirs(folder, exist_ok=True)
    with open(os.path.join(folder, "Commpara"), "wb") as f:
        f.write(("[ComPort1]\r\nPort=%s\r\nBaudRate=9600\r\n" % device).encode())
    return d.start_tslink(list(args), copy_to=folder)


def start_sim(d, args):
    log = os.path.join(d.work, "sim.log")
    with open(log, "wb") as f:
        p = d.start([xh.TSLINK_SIM] + args + ["--timeout", "60"], stdout=subprocess.PIPE, stderr=f)
    device = p.stdout.readline().decode().strip()
    p.stdout.close()
    return p, device, log


def journals(d):
    folder = os.path.join(d.data, "tslink", "downloads")
    return sorted(os.listdir(folder)) if os.path.isdir(folder) else []


def open_file_menu_item(d, win, place):
    """Clicks the File menu and takes its `place`-th command (from 1)."""
    d.menu(win, place)


def choose_existing_file(d, caption, path):
    """The file dialog with a name that exists: its own question whether to
    replace the file is answered Yes, so the program decides."""
    w = d.wait_window(caption)
    d.key("ctrl+a", window=w)
    d.type(path)
    d.key("Return")
    time.sleep(0.5)
    d.key("y")
    d.wait_gone(w)


EXPORT = 7  # New, Open, Save, Save as..., Print, Import..., Export...


class FilesWindow(unittest.TestCase):
    def test_open_of_a_huge_job_reads_what_the_table_holds(self):
        with xh.Desktop() as d:
            job = os.path.join(d.work, "huge.BDT")
            head = numbered_job(16005)
            with open(job, "wb") as f:
                f.write(head)
                f.truncate(1200 * 1000 * 1000)  # a hole: no disk, no lines
            app = d.start_tslink([job])
            box = d.wait_window(r"^Message$", timeout=60)
            shot(d, "huge-open.png", box)
            # The kept rows are all the window holds of the file.
            self.assertLess(peak_rss_kib(app.pid), 200 * 1024)
            d.key("Return", window=box)
            d.wait_gone(box)
            # Untitled, and shown so: Save asks for a name instead of
            # cutting the file.
            win = d.wait_window(r"^Job2--TS Coord\. data file$")
            d.key("ctrl+s", window=win)
            out = os.path.join(d.work, "kept.BDT")
            d.choose_file(r"^Save as$", out)
            self.assertEqual(xh.wait_file(out), numbered_job(15999))
            self.assertEqual(os.path.getsize(job), 1200 * 1000 * 1000)

    def test_import_tells_what_the_cli_tells_and_saves_beside_its_data(self):
        with xh.Desktop() as d:
            data = os.path.join(d.work, "field")
            os.makedirs(data)
            survey = os.path.join(data, "survey.csv")
            write_file(survey, b"Point,Northing,Easting,Height,Code\r\nP1,100.5,200.25,12.0,TREE\r\n"
                               b"P2,1,2,3,\r\n")
            cli = subprocess.run([xh.TSLINK_CLI, "import", "-f", "csv", survey, "-o",
                                  os.path.join(d.work, "cli.BDT")], capture_output=True, check=True)
            self.assertIn(b"line 1 is a header, skipped", cli.stderr)
            d.start_tslink()
            win = d.wait_window(r"^Job1--TS Coord\. data file$")
            d.key("ctrl+i", window=win)
            d.choose_file(r"^Import$", survey, file_type=2)
            box = d.wait_window(r"^Import$")
            shot(d, "import-notice.png", box)
            d.key("Return", window=box)
            d.wait_gone(box)
            d.wait_title(win, r"^Job2--TS Coord\. data file$")
            d.key("ctrl+s", window=win)
            d.choose_file(r"^Save as$", "kept.BDT")
            self.assertEqual(xh.wait_file(os.path.join(data, "kept.BDT")),
                             xh.read_bytes(os.path.join(d.work, "cli.BDT")))

    def test_export_onto_the_jobs_own_file_is_refused(self):
        with xh.Desktop() as d:
            job = os.path.join(d.work, "site.BDT")
            data = write_file(job, numbered_job(3))
            link = os.path.join(d.work, "site-link.pts")
            os.symlink(job, link)
            d.start_tslink([job])
            win = d.wait_window(r"^site\.BDT--TS Coord\. data file$")
            for target in (job, link):
                open_file_menu_item(d, win, EXPORT)
                choose_existing_file(d, r"^Export$", target)
                box = d.wait_window(r"^tslink$")
                shot(d, "export-refused.png", box)
                d.key("Return", window=box)
                d.wait_gone(box)
                self.assertEqual(xh.read_bytes(job), data)
                self.assertTrue(os.path.islink(link))
            # Another name exports as ever.
            open_file_menu_item(d, win, EXPORT)
            out = os.path.join(d.work, "site.pts")
            d.choose_file(r"^Export$", out)
            self.assertTrue(xh.wait_file(out).startswith(b"P1,"))

    def test_save_follows_a_link_and_refuses_a_read_only_job(self):
        with xh.Desktop() as d:
            data = numbered_job(3)
            target = os.path.join(d.work, "site.BDT")
            write_file(target, data)
            os.chmod(target, 0o600)
            link = os.path.join(d.work, "link.BDT")
            os.symlink(target, link)
            before = os.stat(target)
            d.start_tslink([link])
            win = d.wait_window(r"^link\.BDT--TS Coord\. data file$")
            d.key("ctrl+s", window=win)
            self.assertEqual(xh.wait_file(target, older_than=before.st_mtime_ns), data)
            self.assertTrue(os.path.islink(link))
            after = os.stat(target)
            self.assertNotEqual(after.st_ino, before.st_ino)  # a new file, put in place whole
            self.assertEqual(after.st_mode & 0o7777, 0o600)

            locked = os.path.join(d.work, "locked.BDT")
            write_file(locked, data)
            os.chmod(locked, 0o444)  # no one may write it, root included
            d.key("ctrl+o", window=win)
            d.choose_file(r"^Open$", locked)
            d.wait_title(win, r"^locked\.BDT--TS Coord\. data file$")
            d.key("ctrl+s", window=win)
            box = d.wait_window(r"^tslink$")
            shot(d, "save-read-only.png", box)
            d.key("Return", window=box)
            d.wait_gone(box)
            self.assertEqual(xh.read_bytes(locked), data)
            self.assertEqual(os.stat(locked).st_mode & 0o7777, 0o444)

    def test_a_download_that_receives_nothing_keeps_the_job(self):
        with xh.Desktop() as d:
            job = os.path.join(d.work, "site.BDT")
            data = write_file(job, numbered_job(3))
            # An instrument waiting to be sent to says nothing to a download.
            sim, device, _ = start_sim(d, ["upload", "-o", os.path.join(d.work, "none.BDT")])
            start_with_port(d, device, [job])
            win = d.wait_window(r"^site\.BDT--TS Coord\. data file$")
            d.key("F9", window=win)
            d.cancel_dialog(r"^Settings$")
            dialog = d.wait_window(r"^Transfer data$")
            time.sleep(1.0)
            d.click(dialog, 165, 93)  # Cancel
            d.wait_gone(dialog, timeout=10)
            shot(d, "nothing-received.png", win)
            self.assertEqual(d.title(win), "site.BDT--TS Coord. data file")
            self.assertEqual(journals(d), [])
            # Not modified: New asks nothing and numbers the next job.
            d.key("ctrl+n", window=win)
            d.wait_title(win, r"^Job2--TS Coord\. data file$")
            self.assertEqual(xh.read_bytes(job), data)
            self.assertEqual(d.windows(r"^Message$"), [])

    def test_a_download_past_the_table_says_what_it_did_with_the_rest(self):
        with xh.Desktop() as d:
            instrument = os.path.join(d.work, "instrument.BDT")
            data = write_file(instrument, numbered_job(16020))
            sim, device, _ = start_sim(d, ["download", instrument])
            start_with_port(d, device)
            win = d.wait_window(r"^Job1--TS Coord\. data file$")
            d.key("F9", window=win)
            d.cancel_dialog(r"^Settings$")
            box = d.wait_window(r"^Message$", timeout=120)
            shot(d, "past-the-table.png", box)
            self.assertEqual(len(journals(d)), 1)
            d.key("y", window=box)  # Yes: save all the points
            d.wait_gone(box)
            out = os.path.join(d.work, "all.BDT")
            d.choose_file(r"^Save all points$", out)
            self.assertEqual(xh.wait_file(out), data)
            self.assertEqual(sim.wait(timeout=10), 0)


if __name__ == "__main__":
    xh.require_tools()
    unittest.main()
