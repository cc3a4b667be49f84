#!/usr/bin/env python3
"""Exports a small job with tslink-cli and reads the result back with real
readers: ezdxf (readfile + audit), GDAL's ogrinfo, Python's csv module. The
job holds a record whose N, E and Z are not numbers, which every numeric
format must leave out.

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
# A header line once imported as a point: not numbers, so every numeric
# format leaves it out.
NOT_NUMBERS = [("PT", "Northing", "Easting", "Height", "Code")]
# A point name and code in Chinese (the job holds them as GBK bytes).
CHINESE = [("\u70b91", "1001.5", "2001.25", "31", "\u6811")]


def job_bytes(rows):
    out = []
    for pt, n, e, z, code in rows:
        f = [x.encode("gbk") for x in (pt, code, n, e, z)]
        out.append(f[0].ljust(9) + f[1].ljust(9) + f[2].ljust(12) + f[3].ljust(12) + f[4].ljust(12))
    return b"\r\n".join(out) + b"\r\n"


def expected_rows(rows=RECORDS):
    return [(pt, n, e, z if z else "0.000", code) for pt, n, e, z, code in rows]


def export(cli, fmt, work, rows=RECORDS + NOT_NUMBERS, ext=None):
    job = os.path.join(work, "job.BDT")
    with open(job, "wb") as f:
        f.write(job_bytes(rows))
    out = os.path.join(work, "out." + (ext or fmt))
    subprocess.run(["timeout", TIMEOUT, cli, "export", "--format", fmt, job, "-o", out], check=True,
                   stderr=subprocess.DEVNULL)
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
    # The program's own CSV keeps every record, numbers or not.
    out = export(cli, "csv", work)
    with open(out, "rb") as f:
        data = f.read().decode("latin-1")
    got = list(csv.reader(io.StringIO(data, newline="")))
    want = [[pt, n, e, z] + ([code] if code else []) for pt, n, e, z, code in expected_rows(RECORDS + NOT_NUMBERS)]
    if got != want:
        return fail("csv read back %r, expected %r" % (got, want))
    print("ok: csv read %d rows with the same fields" % len(got))
    return 0


def check_csv_header_python(cli, work):
    out = export(cli, "csv-header", work, RECORDS + CHINESE + NOT_NUMBERS, "csv")
    with open(out, "rb") as f:
        data = f.read().decode("utf-8")
    got = list(csv.reader(io.StringIO(data, newline="")))
    want = [["PT", "CODE", "N", "E", "Z"]] + [[pt, code, n, e, z] for pt, n, e, z, code in
                                              expected_rows(RECORDS + CHINESE)]
    if got != want:
        return fail("csv-header read back %r, expected %r" % (got, want))
    print("ok: csv read the header and %d rows, names in UTF-8" % (len(got) - 1))
    return 0


def check_csv_header_ogrinfo(cli, work):
    if not shutil.which("ogrinfo"):
        print("SKIP: ogrinfo is not installed")
        return 77
    out = export(cli, "csv-header", work, RECORDS + CHINESE + NOT_NUMBERS, "csv")
    r = subprocess.run(["timeout", TIMEOUT, "ogrinfo", "-ro", "-al", "-q", "-oo", "X_POSSIBLE_NAMES=E",
                        "-oo", "Y_POSSIBLE_NAMES=N", out], capture_output=True)
    stdout = r.stdout.decode("utf-8")
    if r.returncode != 0:
        return fail("ogrinfo failed:\n" + stdout + r.stderr.decode("utf-8", "replace"))
    features = re.split(r"\n\s*OGRFeature\([^)]*\):\d+\n", "\n" + stdout)[1:]
    rows = expected_rows(RECORDS + CHINESE)
    if len(features) != len(rows):
        return fail("expected %d features, got %d:\n%s" % (len(rows), len(features), stdout))
    for (pt, n, e, _z, code), f in zip(rows, features):
        m = re.search(r"POINT \(([^ ]+) ([^ )]+)\)", f)
        if not m or not (close(m.group(1), e) and close(m.group(2), n)):
            return fail("%s: not at E,N:\n%s" % (pt, f))
        if "PT (String) = " + pt not in f:
            return fail("%s: name not read back:\n%s" % (pt, f))
    print("ok: ogrinfo read %d points at E,N" % len(features))
    return 0


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--cli", required=True)
    checks = {"dxf_ezdxf": check_dxf_ezdxf, "dxf_ogrinfo": check_dxf_ogrinfo, "csv_python": check_csv_python,
              "csv_header_python": check_csv_header_python, "csv_header_ogrinfo": check_csv_header_ogrinfo}
    ap.add_argument("--check", required=True, choices=sorted(checks))
    args = ap.parse_args()
    work = tempfile.mkdtemp(prefix="tslink_readers_")
    try:
        return checks[args.check](args.cli, work)
    finally:
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    sys.exit(main())
