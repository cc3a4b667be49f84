"""File > Export and File > Import of the real window with the GIS module:
the job exported from the window to csv-header, GeoPackage and KML holds
what tslink-cli export writes for the same job and coordinate system (the
record whose E is not a number left out and named in the window's warning),
and a GeoPackage imported in the window and saved gives the bytes of
tslink-cli import -f gis. The files are read by Python's csv, sqlite3 and
xml modules, not by tslink."""

import csv
import io
import json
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
CSV_HEADER, GPKG, SHP, GEOJSON, KML = 5, 6, 7, 8, 9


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
        # In tslink-cli export's words, without its "left out" before each.
        said = d.message(r"^Export$")
        self.assertEqual(said.split("\n")[1:], ['line 3 (BAD): E "5000x1.000" is not a number'])
        return xh.read_bytes(path)

    def test_export_and_import_give_what_tslink_cli_gives(self):
        with xh.Desktop() as d:
            job = os.path.join(d.work, "site.BDT")
            with open(job, "wb") as f:
                f.write(job_bytes())
            w = lambda name: os.path.join(d.work, name)
            cli("export", "-f", "csv-header", job, "-o", w("cli.csv"))
            cli("export", "-f", "gpkg", "--crs", "EPSG:32633", job, "-o", w("cli.gpkg"))
            r = cli("export", "-f", "kml", "--crs", "EPSG:32633", job, "-o", w("cli.kml"))
            self.assertEqual(r.stderr.decode("utf-8"),
                             'tslink-cli export: left out line 3 (BAD): E "5000x1.000" is not a number\n')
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

            # More points than the table holds: what tslink-cli import
            # tells, then the cut with the count left out; the job is
            # untitled and holds the CLI's first 15999 points.
            many = w("many.geojson")
            with open(many, "w") as f:
                json.dump({"type": "FeatureCollection", "features": [
                    {"type": "Feature", "properties": {"PT": "P%d" % i},
                     "geometry": {"type": "Point", "coordinates": [13.0 + i * 1e-5, 52.0, 1.0]}}
                    for i in range(1, 16006)]}, f)
            r = cli("import", "-f", "gis", many, "-o", w("cli_many.BDT"))
            told = [l.split(": ", 1)[1] for l in r.stderr.decode("utf-8").splitlines()]
            self.menu_file(d, win, IMPORT)
            d.choose_file(r"^Import$", many, file_type=3)
            d.answer(r"^Import GIS file: coordinate system$")
            said = d.message(r"^Import$", timeout=60)
            self.assertEqual(said.split("\n"), told + [
                "the table holds 15999 rows: the first 15999 of 16005 records are imported, 6 are left out"])
            d.wait_title(win, r"^Job[0-9]+--TS Coord\. data file$")
            d.key("ctrl+s", window=win)
            d.choose_file(r"^Save as$", w("win_many.BDT"))
            self.assertEqual(xh.wait_file(w("win_many.BDT")),
                             b"".join(xh.read_bytes(w("cli_many.BDT")).splitlines(keepends=True)[:15999]))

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

    def test_export_refuses_a_file_it_reads_and_a_geojson_system_without_a_code(self):
        """Export to a Shapefile one of whose files is the open job (a hard
        link out.dbf) is refused before the system is asked, and the job
        stays; a GeoJSON in a system PROJ knows no code for is refused
        naming the formats that keep it; one given as a PROJ string is
        written with the EPSG code PROJ finds, told in a message, and holds
        what tslink-cli writes (read by Python's json)."""
        with xh.Desktop() as d:
            w = lambda name: os.path.join(d.work, name)
            job = w("site.BDT")
            with open(job, "wb") as f:
                f.write(job_bytes())
            os.link(job, w("out.dbf"))
            utm = "+proj=utm +zone=33 +datum=WGS84"
            cli("export", "-f", "geojson", "--crs", utm, job, "-o", w("cli.geojson"))
            d.start_tslink([job])
            win = d.wait_window(r"^site\.BDT--TS Coord\. data file$")

            self.menu_file(d, win, EXPORT)
            d.choose_file(r"^Export$", w("out.shp"), file_type=SHP)
            box = d.wait_window(r"^tslink$")
            time.sleep(0.3)
            self.shot(d, "gis-export-input-refused.png")
            d.key("Return", window=box)
            d.wait_gone(box)
            self.assertEqual(xh.read_bytes(job), job_bytes())
            self.assertFalse(os.path.exists(w("out.shp")))

            self.menu_file(d, win, EXPORT)
            d.choose_file(r"^Export$", w("grid.geojson"), file_type=GEOJSON)
            crs = d.wait_window(r"^Export GeoJSON: coordinate system$")
            d.key("ctrl+a", window=crs)
            d.type("+proj=tmerc +lat_0=0 +lon_0=117 +k=1 +x_0=500000 +y_0=0 +ellps=GRS80 +units=m", window=crs)
            d.key("Return", window=crs)
            d.wait_gone(crs)
            box = d.wait_window(r"^tslink$")
            time.sleep(0.3)
            self.shot(d, "gis-export-geojson-no-code.png")
            d.key("Return", window=box)
            d.wait_gone(box)
            self.assertFalse(os.path.exists(w("grid.geojson")))

            self.menu_file(d, win, EXPORT)
            d.choose_file(r"^Export$", w("win.geojson"), file_type=GEOJSON)
            crs = d.wait_window(r"^Export GeoJSON: coordinate system$")
            d.key("ctrl+a", window=crs)
            d.type(utm, window=crs)
            d.key("Return", window=crs)
            d.wait_gone(crs)
            d.answer(r"^Export$")  # the record whose E is not a number
            d.wait_window(r"^Export$")
            time.sleep(0.3)
            self.shot(d, "gis-export-geojson-code-found.png")
            d.answer(r"^Export$")
            got = xh.wait_file(w("win.geojson"))
            self.assertEqual(got, xh.read_bytes(w("cli.geojson")))
            self.assertEqual(json.loads(got)["crs"]["properties"]["name"], "urn:ogc:def:crs:EPSG::32633")


if __name__ == "__main__":
    xh.require_tools("xclip")
    if not os.path.exists(os.path.join(os.path.dirname(xh.TSLINK_EXE), "tslink-gis.so")):
        print("SKIPPED: tslink was built without the GIS module (GDAL)")
        raise SystemExit(xh.SKIP)
    unittest.main()
