#!/usr/bin/env python3
"""Lines from field codes, exported with tslink-cli --lines and read back by
readers that are not ours: ezdxf for DXF (3D polylines, their layers, the
closed flag), GDAL's ogrinfo for GeoPackage, Shapefile, GeoJSON and KML (the
<job>_lines layer or file, CODE without its suffix, 3D line strings).

Exit status: 0 pass, 1 fail, 77 the reader is not installed (skip)."""
import argparse
import json
import os
import re
import shutil
import subprocess
import sys
import tempfile

TIMEOUT = "120"

# PT, CODE, N, E, Z in job order. KERB runs K1-K3 with a tree between its
# points; BLD is closed; FENCE has one point (not drawn); HEDGE is linear
# by the code table, on its layer Vegetation; WALL.S starts a second WALL
# line while the first is open.
JOB = [
    ("K1", "KERB.S", "100.000", "200.000", "10.000"),
    ("K2", "KERB", "110.000", "205.000", "10.500"),
    ("T1", "TREE", "105.000", "203.000", "9.000"),
    ("K3", "KERB.E", "120.000", "210.000", "11.000"),
    ("B1", "BLD.S", "0.000", "0.000", "5.000"),
    ("B2", "BLD", "0.000", "10.000", "5.000"),
    ("B3", "BLD.C", "10.000", "10.000", "5.000"),
    ("F1", "FENCE.S", "50.000", "50.000", "1.000"),
    ("H1", "HEDGE", "1.000", "1.000", "1.000"),
    ("W1", "WALL.S", "30.000", "30.000", "2.000"),
    ("H2", "HEDGE", "2.000", "1.000", "1.000"),
    ("W2", "WALL", "31.000", "30.000", "2.000"),
    ("W3", "WALL.S", "40.000", "30.000", "2.000"),
    ("W4", "WALL.e", "41.000", "30.000", "2.000"),
]
TABLE = "code,layer,line\r\nHEDGE,Vegetation,yes\r\nKERB,Roads,no\r\n"
# (code, layer, closed, [(x, y, z)]) in the order the lines start.
LINES = [
    ("KERB", "Roads", False, [(200, 100, 10), (205, 110, 10.5), (210, 120, 11)]),
    ("BLD", "BLD", True, [(0, 0, 5), (10, 0, 5), (10, 10, 5)]),
    ("HEDGE", "Vegetation", False, [(1, 1, 1), (1, 2, 1)]),
    ("WALL", "WALL", False, [(30, 30, 2), (30, 31, 2)]),
    ("WALL", "WALL", False, [(30, 40, 2), (30, 41, 2)]),
]


def job_bytes():
    return b"".join(pt.encode().ljust(9) + code.encode().ljust(9) + n.encode().ljust(12) + e.encode().ljust(12) +
                    z.encode().ljust(12) + b"\r\n" for pt, code, n, e, z in JOB)


def export(cli, fmt, work, extra):
    job = os.path.join(work, "site.BDT")
    with open(job, "wb") as f:
        f.write(job_bytes())
    table = os.path.join(work, "codes.csv")
    with open(table, "w", newline="") as f:
        f.write(TABLE)
    out = os.path.join(work, "out." + fmt)
    r = subprocess.run(["timeout", TIMEOUT, cli, "export", "-f", fmt, "--lines", "--code-table", table] + extra +
                       [job, "-o", out], capture_output=True, text=True)
    if r.returncode != 0:
        raise RuntimeError("export failed: " + r.stderr)
    if "line of FENCE with one point only, not drawn: F1" not in r.stderr:
        raise RuntimeError("the one-point line is not named: " + r.stderr)
    return out


def fail(msg):
    print("FAIL: " + msg)
    return 1


def python_with_ezdxf():
    for py in ("/usr/bin/python3", sys.executable, shutil.which("python3")):
        if py and os.path.exists(py):
            r = subprocess.run(["timeout", TIMEOUT, py, "-c", "import ezdxf"], capture_output=True)
            if r.returncode == 0:
                return py
    return None


DXF_READER = r"""
import sys, json, ezdxf
doc = ezdxf.readfile(sys.argv[1])
audit = doc.audit()
out = {"errors": len(audit.errors), "points": 0, "lines": []}
for e in doc.modelspace():
    if e.dxftype() == "POINT":
        out["points"] += 1
    elif e.dxftype() == "POLYLINE":
        out["lines"].append([e.dxf.layer, e.is_3d_polyline, e.is_closed,
                             [list(v.dxf.location) for v in e.vertices]])
print(json.dumps(out))
"""


def check_dxf(cli, work):
    py = python_with_ezdxf()
    if not py:
        print("SKIP: ezdxf is not installed")
        return 77
    out = export(cli, "dxf", work, [])
    r = subprocess.run(["timeout", TIMEOUT, py, "-c", DXF_READER, out], capture_output=True, text=True)
    if r.returncode != 0:
        return fail("ezdxf could not read the file:\n" + r.stderr)
    got = json.loads(r.stdout)
    if got["errors"]:
        return fail("ezdxf audit found %d errors" % got["errors"])
    if got["points"] != len(JOB):
        return fail("%d points, not %d" % (got["points"], len(JOB)))
    want = [[layer, True, closed, [list(map(float, v)) for v in vs]] for _, layer, closed, vs in LINES]
    if got["lines"] != want:
        return fail("lines %r, not %r" % (got["lines"], want))
    print("ok: ezdxf read %d polylines, audit clean" % len(want))
    return 0


def ogr_lines(path, layer):
    r = subprocess.run(["timeout", TIMEOUT, "ogrinfo", "-ro", "-al", "-q", path] + ([layer] if layer else []),
                       capture_output=True, text=True)
    if r.returncode != 0:
        raise RuntimeError("ogrinfo could not read %s: %s" % (path, r.stderr))
    lines = []
    code = None
    for row in r.stdout.splitlines():
        # KML keeps CODE as each placemark's description.
        m = re.match(r"\s*(?:CODE|[Dd]escription) \(String\) = (.*)", row)
        if m:
            code = m.group(1)
        m = re.match(r"\s*LINESTRING Z \((.*)\)", row)
        if m:
            pts = [tuple(float(c) for c in p.split()) for p in m.group(1).split(",")]
            lines.append((code, pts))
    return lines, r.stdout


def want_ogr():
    out = []
    for code, _, closed, vs in LINES:
        pts = [tuple(float(c) for c in v) for v in vs]
        out.append((code, pts + [pts[0]] if closed else pts))
    return out


def check_gis(cli, work, fmt):
    if not shutil.which("ogrinfo"):
        print("SKIP: ogrinfo is not installed")
        return 77
    crs = ["--crs", "EPSG:32633"] if fmt == "kml" else []
    out = export(cli, fmt, work, crs)
    if fmt == "shp":
        lines, text = ogr_lines(os.path.join(work, "out_lines.shp"), None)
    elif fmt == "geojson":
        lines, text = ogr_lines(out, None)  # one layer holds points and lines
    else:
        lines, text = ogr_lines(out, "site_lines")
    want = want_ogr()
    if fmt == "kml":
        # Longitudes and latitudes: the shape and the codes are checked.
        if [(c, len(p)) for c, p in lines] != [(c, len(p)) for c, p in want]:
            return fail("KML lines %r" % lines)
        if lines[1][1][0] != lines[1][1][-1]:
            return fail("the closed line does not end at its start")
    elif lines != want:
        return fail("%s lines %r, not %r\n%s" % (fmt, lines, want, text))
    print("ok: ogrinfo read %d lines from %s" % (len(lines), fmt))
    return 0


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--cli", required=True)
    checks = {"dxf": check_dxf}
    for fmt in ("gpkg", "shp", "geojson", "kml"):
        checks[fmt] = lambda cli, work, fmt=fmt: check_gis(cli, work, fmt)
    ap.add_argument("--check", required=True, choices=sorted(checks))
    args = ap.parse_args()
    work = tempfile.mkdtemp(prefix="tslink_code_lines_")
    try:
        return checks[args.check](args.cli, work)
    except RuntimeError as e:
        return fail(str(e))
    finally:
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    sys.exit(main())
