"""File > Export and File > Import of the real window with the GIS module:
the job exported from the window to csv-header, GeoPackage and KML holds
what tslink-cli export writes for the same job and coordinate system (the
record whose E is not a number left out and named in the window's warning),
and a GeoPackage imported in the window and saved gives the bytes of
tslink-cli import -f gis. The files are read by Python's csv, sqlite3 and
xml modules, not by tslink."""

import csv
import io
import os
import sqlite3
import subprocess
import time
import unittest
import xml.etree.ElementTree as ET

import xharness as xh


def coord_line(pt, code, n, e, z):
    return pt.ljust(9) + code.ljust(9) + n.ljust(12) + e.ljust(12) + z.ljust(12)


def job_bytes():
    rows = [
        (b"P1", b"TREE", b"4500000.125", b"500000.250", b"12.500"),
        (b"P2", b"\xb5\xe7\xcf\xdf", b"4500010.000", b"500020.000", b"13.000"),  # a CP936 code
        (b"BAD", b"", b"4500011.000", b"5000x1.000", b"13.000"),  # E is not a number
        (b"P3", b"WALL", b"4500020.500", b"500005.750", b"11.125"),
    ]
    return b"".join(coord_line(*r) + b"\r\n" for r in rows)


def cli(*args):
    r = subprocess.run([xh.TSLINK_CLI] + list(args), stdout=subprocess.PIPE, stderr=subprocess.PIPE, timeout=120)
    if r.returncode != 0:
        raise AssertionError("tslink-cli %s: %s" % (" ".join(args), r.stderr.decode(errors="replace")))
    return r


def gpkg_content(path):
    """What a GeoPackage holds, as sqlite3 reads it: the feature rows of
    each table, its system and its contents row (without the time)."""
    db = sqlite3.connect(path)
    try:
        out = {}
        for (table, srs) in db.execute("SELECT table_name, srs_id FROM gpkg_contents ORDER BY table_name"):
            out[table] = {
                "rows": db.execute('SELECT * FROM "%s" ORDER BY fid' % table).fetchall(),
                "srs": db.execute("SELECT srs_name, organization, organization_coordsys_id FROM "
                                  "gpkg_spatial_ref_sys WHERE srs_id = ?", (srs,)).fetchall(),
                "contents": db.execute("SELECT data_type, identifier, min_x, min_y, max_x, max_y FROM "
                                       "gpkg_contents WHERE table_name = ?", (table,)).fetchall(),
            }
        return out
    finally:
        db.close()


# Places in File: New, Open, Save, Save as..., Print, Import..., Export...
IMPORT, EXPORT = 6, 7
# Places in the Export dialog's "Files of type".
CSV_HEADER, GPKG, KML = 5, 6, 9


class GisWindow(unittest.TestCase):
    def setUp(self):
        self.shots = os.environ.get("TSLINK_SHOT_DIR")

    def shot(self, d, name, window=None):
        path = os.path.join(self.shots or d.work, name)
        d.screenshot(path, window)
        self.assertGreater(os.path.getsize(path), 1000)

    def menu_file(self, d, win, place):
        d.click(win, 18, 10)
        d.key(*(["Down"] * place), "Return")

    def export(self, d, win, file_type, path, crs_caption=None, crs_search=None, shots=False):
        self.menu_file(d, win, EXPORT)
        if shots:
            dialog = d.wait_window(r"^Export$")
            d.key("Tab", window=dialog)
            d.key("space")  # drops down "Files of type"
            self.shot(d, "gis-export-dialog.png")
            d.key("Escape", "shift+Tab")  # back to the file name box
        d.choose_file(r"^Export$", path, file_type=file_type)
        if crs_caption:
            crs = d.wait_window(crs_caption)
            if crs_search:
                d.type(crs_search, window=crs)
            if shots:
                time.sleep(1)  # the list is filtered as the words come
                self.shot(d, "gis-crs-dialog.png")
            d.key("Return", window=crs)
            d.wait_gone(crs)
        # The record whose E is not a number is named in a warning once
        # the file is written.
        if shots:
            d.wait_window(r"^Export$")
            time.sleep(0.3)
            self.shot(d, "gis-export-warning-%d.png" % file_type)
        d.answer(r"^Export$")
        return xh.read_bytes(path)

    def test_export_and_import_give_what_tslink_cli_gives(self):
        with xh.Desktop() as d:
            job = os.path.join(d.work, "site.BDT")
            with open(job, "wb") as f:
                f.write(job_bytes())
            w = lambda name: os.path.join(d.work, name)
            cli("export", "-f", "csv-header", job, "-o", w("cli.csv"))
            cli("export", "-f", "gpkg", "--crs", "EPSG:32633", job, "-o", w("cli.gpkg"))
            cli("export", "-f", "kml", "--crs", "EPSG:32633", job, "-o", w("cli.kml"))
            cli("import", "-f", "gis", w("cli.gpkg"), "-o", w("cli_import.BDT"))

            d.start_tslink([job])
            win = d.wait_window(r"^site\.BDT--TS Coord\. data file$")

            got = self.export(d, win, CSV_HEADER, w("win.csv"), shots=True)
            self.assertEqual(got, xh.read_bytes(w("cli.csv")))
            rows = list(csv.reader(io.StringIO(got.decode("utf-8"), newline="")))
            self.assertEqual(rows[0], ["PT", "CODE", "N", "E", "Z"])
            self.assertEqual([r[0] for r in rows[1:]], ["P1", "P2", "P3"])
            self.assertEqual(rows[2][1], "\u7535\u7ebf")

            self.export(d, win, GPKG, w("win.gpkg"), r"^Export GeoPackage: coordinate system$", "32633",
                        shots=True)
            content = gpkg_content(w("win.gpkg"))
            self.assertEqual(content, gpkg_content(w("cli.gpkg")))
            self.assertEqual(list(content), ["site"])
            self.assertEqual(content["site"]["srs"][0][1:], ("EPSG", 32633))
            self.assertEqual(len(content["site"]["rows"]), 3)

            # The system chosen for the GeoPackage is offered again.
            got = self.export(d, win, KML, w("win.kml"), r"^Export KML \(WGS 84\): coordinate system$")
            self.assertEqual(got, xh.read_bytes(w("cli.kml")))
            names = [e.text for e in ET.fromstring(got).iter("{http://www.opengis.net/kml/2.2}name")]
            self.assertIn("P3", names)
            self.assertNotIn("BAD", names)

            # File > Import of the GeoPackage, keeping its system, then Save.
            self.menu_file(d, win, IMPORT)
            d.choose_file(r"^Import$", w("cli.gpkg"), file_type=3)
            crs = d.wait_window(r"^Import GIS file: coordinate system$")
            time.sleep(0.5)
            self.shot(d, "gis-import-crs-dialog.png")
            d.key("Return", window=crs)
            d.wait_gone(crs)
            # The GIS reader runs in a process of its own; what is typed
            # while it reads is not the window's.
            time.sleep(3)
            d.key("ctrl+s", window=win)
            d.choose_file(r"^Save as$", w("win_import.BDT"))
            self.assertEqual(xh.wait_file(w("win_import.BDT")), xh.read_bytes(w("cli_import.BDT")))
            self.shot(d, "gis-imported.png", win)

    def test_import_of_a_file_that_never_ends_is_cancelled_or_stopped(self):
        """A named pipe nobody writes to: the window shows its progress
        dialog and stays drawn; Cancel ends the import without a word, the
        time limit (kept in gis.conf) with an error naming the file; either
        way the job stays as it was. The damaged DXF of a binary DXF's
        words is refused with the import's error."""
        with xh.Desktop() as d:
            w = lambda name: os.path.join(d.work, name)
            job = w("site.BDT")
            with open(job, "wb") as f:
                f.write(job_bytes())
            os.mkfifo(w("pipe.gpkg"))
            with open(w("damaged.dxf"), "wb") as f:
                f.write(b"AutoCAD Binary DXF\r\n" + b"\xff" * 129 + b"\r")
            d.start_tslink([job])
            win = d.wait_window(r"^site\.BDT--TS Coord\. data file$")

            self.menu_file(d, win, IMPORT)
            d.choose_file(r"^Import$", w("pipe.gpkg"), file_type=3)
            progress = d.wait_window(r"^Import$")
            time.sleep(0.5)
            self.shot(d, "gis-import-progress.png")
            started = time.monotonic()
            d.key("Escape", window=progress)  # Cancel
            d.wait_gone(progress, timeout=5)
            self.assertLess(time.monotonic() - started, 5)
            time.sleep(0.5)
            self.assertEqual(sorted(d.shown()), ["site.BDT--TS Coord. data file"], "no message after Cancel")

            # The time limit the import dialog keeps, two seconds here.
            os.makedirs(os.path.join(d.config, "tslink"), exist_ok=True)
            with open(os.path.join(d.config, "tslink", "gis.conf"), "w") as f:
                f.write("[import]\ntimeLimit=2\n")
            self.menu_file(d, win, IMPORT)
            d.choose_file(r"^Import$", w("pipe.gpkg"), file_type=3)
            box = d.wait_window(r"^tslink$", timeout=10)
            time.sleep(0.3)
            self.shot(d, "gis-import-time-limit.png")
            d.key("Return", window=box)
            d.wait_gone(box)

            # An import that took would make the job untitled.
            self.assertEqual(d.title(win), "site.BDT--TS Coord. data file")

            self.menu_file(d, win, IMPORT)
            d.choose_file(r"^Import$", w("damaged.dxf"), file_type=3)
            d.answer(r"^Warnning$")
            box = d.wait_window(r"^tslink$")
            time.sleep(0.3)
            self.shot(d, "gis-import-damaged-dxf.png")
            d.key("Return", window=box)
            d.wait_gone(box)


if __name__ == "__main__":
    xh.require_tools()
    if not os.path.exists(os.path.join(os.path.dirname(xh.TSLINK_EXE), "tslink-gis.so")):
        print("SKIPPED: tslink was built without the GIS module (GDAL)")
        raise SystemExit(xh.SKIP)
    unittest.main()
