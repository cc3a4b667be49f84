#!/usr/bin/env python3
"""Exports a small job with tslink-cli and reads the result back with real
readers: ezdxf (readfile + audit), GDAL's ogrinfo, Python's csv module.

Exit status: 0 pass, 1 fail, 77 the reader is not installed (skip)."""
import argparse
import csv
import io
import os
import re
import shutil
import subprocess
import sys
import tempfile

TIMEOUT = "120"

# PT, N, E, Z, CODE as the record table holds them.
RECORDS = [
    ("P1", "1234.567", "-12.5", "0.000", "TREE"),
    ("P2", "100", "200", "", ""),
    ("STN-1", "5000123.4", "612345.678", "101.25", "CURB"),
    ("Q1", "-0.5", "0.25", "-3", 'A"B'),
    ("CP9", "1e3", "7.25", "12.5", "x,y z"),
]


def job_bytes():
    out = []
    for pt, n, e, z, code in RECORDS:
        out.append(pt.ljust(9) + code.ljust(9) + n.ljust(12) + e.ljust(12) + z.ljust(12))
    return ("\r\n".join(out) + "\r\n").encode("latin-1")


def expected_rows():
    return [(pt, n, e, z if z else "0.000", code) for pt, n, e, z, code in RECORDS]


def export(cli, fmt, work):
    job = os.path.join(work, "job.BDT")
    with open(job, "wb") as f:
        f.write(job_bytes())
    out = os.path.join(work, "out." + fmt)
    subprocess.run(["timeout", TIMEOUT, cli, "export", "--format", fmt, job, "-o", out], check=True)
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


EZDXF_SCRIPT = r"""
import sys, ezdxf
doc = ezdxf.readfile(sys.argv[1])
auditor = doc.audit()
print("errors", len(auditor.errors))
for e in doc.modelspace():
    if e.dxftype() == "POINT":
        x, y, z = e.dxf.location
        print("POINT", e.dxf.layer, repr(x), repr(y), repr(z))
    elif e.dxftype() == "TEXT":
        x, y, z = e.dxf.insert
        print("TEXT", e.dxf.layer, repr(x), repr(y), repr(z), repr(e.dxf.height), e.dxf.text)
    else:
        print("OTHER", e.dxftype())
"""


def close(a, b):
    return abs(float(a) - float(b)) <= 1e-9 * max(1.0, abs(float(b)))


def check_dxf_ezdxf(cli, work):
    py = python_with_ezdxf()
    if not py:
        print("SKIP: ezdxf is not installed")
        return 77
    out = export(cli, "dxf", work)
    r = subprocess.run(["timeout", TIMEOUT, py, "-c", EZDXF_SCRIPT, out], capture_output=True, text=True)
    if r.returncode != 0:
        return fail("ezdxf could not read the file:\n" + r.stderr)
    lines = r.stdout.splitlines()
    if lines[0] != "errors 0":
        return fail("ezdxf audit found errors: " + lines[0])
    ents = lines[1:]
    rows = expected_rows()
    if len(ents) != 2 * len(rows):
        return fail("expected %d entities, got %d" % (2 * len(rows), len(ents)))
    for i, (pt, n, e, z, _code) in enumerate(rows):
        p = ents[2 * i].split(" ")
        t = ents[2 * i + 1].split(" ", 6)
        if p[0] != "POINT" or p[1] != "point" or not (close(p[2], e) and close(p[3], n) and close(p[4], z)):
            return fail("record %d: bad POINT %r" % (i, ents[2 * i]))
        if (t[0] != "TEXT" or t[1] != "PT#" or not (close(t[2], e) and close(t[3], n) and close(t[4], z))
                or not close(t[5], "0.2") or t[6] != pt):
            return fail("record %d: bad TEXT %r" % (i, ents[2 * i + 1]))
    print("ok: ezdxf read %d entities, audit clean" % len(ents))
    return 0


def check_dxf_ogrinfo(cli, work):
    if not shutil.which("ogrinfo"):
        print("SKIP: ogrinfo is not installed")
        return 77
    out = export(cli, "dxf", work)
    r = subprocess.run(["timeout", TIMEOUT, "ogrinfo", "-ro", "-al", "-q", out], capture_output=True, text=True)
    if r.returncode != 0:
        return fail("ogrinfo failed:\n" + r.stdout + r.stderr)
    features = re.split(r"\n\s*OGRFeature\([^)]*\):\d+\n", "\n" + r.stdout)[1:]
    rows = expected_rows()
    if len(features) != 2 * len(rows):
        return fail("expected %d features, got %d:\n%s" % (2 * len(rows), len(features), r.stdout))
    for i, (pt, n, e, z, _code) in enumerate(rows):
        for k, layer in ((0, "point"), (1, "PT#")):
            f = features[2 * i + k]
            m = re.search(r"POINT Z \(([^ ]+) ([^ ]+) ([^ )]+)\)", f)
            if not m or not (close(m.group(1), e) and close(m.group(2), n) and close(m.group(3), z)):
                return fail("record %d feature %d: wrong place:\n%s" % (i, k, f))
            if "Layer (String) = " + layer not in f:
                return fail("record %d feature %d: wrong layer:\n%s" % (i, k, f))
            if k == 1 and "Text (String) = " + pt not in f:
                return fail("record %d: text is not the point name:\n%s" % (i, f))
    print("ok: ogrinfo read %d features" % len(features))
    return 0


def check_csv_python(cli, work):
    out = export(cli, "csv", work)
    with open(out, "rb") as f:
        data = f.read().decode("latin-1")
    got = list(csv.reader(io.StringIO(data, newline="")))
    want = [[pt, n, e, z] + ([code] if code else []) for pt, n, e, z, code in expected_rows()]
    if got != want:
        return fail("csv read back %r, expected %r" % (got, want))
    print("ok: csv read %d rows with the same fields" % len(got))
    return 0


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--cli", required=True)
    ap.add_argument("--check", required=True, choices=["dxf_ezdxf", "dxf_ogrinfo", "csv_python"])
    args = ap.parse_args()
    work = tempfile.mkdtemp(prefix="tslink_readers_")
    try:
        return {"dxf_ezdxf": check_dxf_ezdxf, "dxf_ogrinfo": check_dxf_ogrinfo,
                "csv_python": check_csv_python}[args.check](args.cli, work)
    finally:
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    sys.exit(main())
