#!/usr/bin/env python3
"""Whole-process benchmark of tslink-cli export / import against GDAL's
ogr2ogr on the same points and against `cat` of the input (the I/O floor).

Usage: bench/bench_interchange.py [--cli build/tslink-cli] [--runs 3] [--work DIR]

Build Release first. Each figure is the best wall time of --runs runs; the
ratios are printed as numbers, never asserted."""
import argparse
import os
import shutil
import subprocess
import sys
import tempfile
import time


def make_inputs(work, n):
    """A job of n points (fixed-width coordinate lines) and the same points
    as a CSV with a header, which ogr2ogr reads as point geometry."""
    bdt = os.path.join(work, "job%d.BDT" % n)
    csv = os.path.join(work, "pts%d.csv" % n)
    plain = os.path.join(work, "plain%d.csv" % n)
    with open(bdt, "wb") as fb, open(csv, "wb") as fc, open(plain, "wb") as fp:
        fc.write(b"PT,N,E,Z,CODE\r\n")
        chunk_b, chunk_c, chunk_p = [], [], []
        for i in range(n):
            pt = "P%d" % i
            nn = "%.3f" % (5000000.0 + i * 0.731)
            ee = "%.3f" % (600000.0 + (i % 9973) * 1.37)
            zz = "%.3f" % (100.0 + (i % 311) * 0.01)
            code = "C%d" % (i % 97)
            chunk_b.append(pt.ljust(9) + code.ljust(9) + nn.ljust(12) + ee.ljust(12) + zz.ljust(12) + "\r\n")
            chunk_c.append("%s,%s,%s,%s,%s\r\n" % (pt, nn, ee, zz, code))
            if len(chunk_b) == 10000:
                fb.write("".join(chunk_b).encode())
                s = "".join(chunk_c).encode()
                fc.write(s)
                fp.write(s)
                chunk_b, chunk_c = [], []
        fb.write("".join(chunk_b).encode())
        s = "".join(chunk_c).encode()
        fc.write(s)
        fp.write(s)
    return bdt, csv, plain


def best_time(cmd, runs, stdout_path=None):
    best = None
    for _ in range(runs):
        out = open(stdout_path, "wb") if stdout_path else subprocess.DEVNULL
        t0 = time.perf_counter()
        r = subprocess.run(cmd, stdout=out, stderr=subprocess.PIPE)
        t = time.perf_counter() - t0
        if stdout_path:
            out.close()
        if r.returncode != 0:
            raise SystemExit("failed: %s\n%s" % (" ".join(cmd), r.stderr.decode(errors="replace")))
        best = t if best is None else min(best, t)
    return best


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--cli", default=os.path.join(os.path.dirname(__file__), "..", "build", "tslink-cli"))
    ap.add_argument("--runs", type=int, default=3)
    ap.add_argument("--work", default=None)
    ap.add_argument("--sizes", default="16000,1000000")
    args = ap.parse_args()
    cli = os.path.abspath(args.cli)
    ogr = shutil.which("ogr2ogr")
    work = args.work or tempfile.mkdtemp(prefix="tslink_bench_")
    os.makedirs(work, exist_ok=True)
    oo = ["-oo", "X_POSSIBLE_NAMES=E", "-oo", "Y_POSSIBLE_NAMES=N", "-oo", "Z_POSSIBLE_NAMES=Z",
          "-oo", "KEEP_GEOM_COLUMNS=NO"]
    results = []
    try:
        for n in [int(s) for s in args.sizes.split(",")]:
            bdt, csv, plain = make_inputs(work, n)
            out = os.path.join(work, "out")
            cat_bdt = best_time(["cat", bdt], args.runs, out)
            row = {"n": n, "cat": cat_bdt}
            for fmt in ("pts", "csv", "dxf", "csv-header"):
                row[fmt] = best_time([cli, "export", "--format", fmt, bdt, "-o", out + "." + fmt], args.runs)
            # The same export to standard output redirected into a file, as
            # cat writes it (no flush to the disk, no rename).
            row["dxf_stdout"] = best_time([cli, "export", "--format", "dxf", bdt], args.runs, out + ".stdout.dxf")
            cat_csv = best_time(["cat", plain], args.runs, out)
            row["cat_csv"] = cat_csv
            row["import"] = best_time([cli, "import", "--format", "csv", plain, "-o", out + ".BDT"], args.runs)
            if ogr:
                for fmt, drv in (("dxf", "DXF"), ("csv", "CSV")):
                    target = out + ".ogr." + fmt
                    def run_ogr():
                        if os.path.exists(target):
                            os.remove(target)
                        return best_time(["ogr2ogr", "-f", drv, target, csv] + oo, 1)
                    row["ogr_" + fmt] = min(run_ogr() for _ in range(args.runs))
            results.append(row)
            print("n=%d  cat(BDT) %.3fs  export -o pts %.3fs  csv %.3fs  dxf %.3fs  csv-header %.3fs  dxf>file %.3fs"
                  "  cat(CSV) %.3fs  import csv -o %.3fs"
                  % (n, row["cat"], row["pts"], row["csv"], row["dxf"], row["csv-header"], row["dxf_stdout"],
                     row["cat_csv"], row["import"]))
            if ogr:
                print("      ogr2ogr -f DXF %.3fs  ogr2ogr -f CSV %.3fs" % (row["ogr_dxf"], row["ogr_csv"]))
                print("      ratios: ogr2ogr DXF / tslink DXF -o = %.1f x;  tslink DXF>file / cat = %.2f x;"
                      "  tslink DXF -o / cat = %.2f x;  ogr2ogr CSV / tslink CSV -o = %.1f x;"
                      "  tslink import -o / cat = %.2f x;  ogr2ogr CSV / tslink import -o = %.1f x"
                      % (row["ogr_dxf"] / row["dxf"], row["dxf_stdout"] / row["cat"], row["dxf"] / row["cat"],
                         row["ogr_csv"] / row["csv"], row["import"] / row["cat_csv"], row["ogr_csv"] / row["import"]))
            sys.stdout.flush()
    finally:
        if not args.work:
            shutil.rmtree(work, ignore_errors=True)
    return 0


if __name__ == "__main__":
    sys.exit(main())
