#!/usr/bin/env python3
"""Whole-process benchmark of the GeoPackage export: `tslink-cli export
--format gpkg` of a job against GDAL's `ogr2ogr` converting a CSV of the same
points to GeoPackage, in one run, at 16 000 and 1 000 000 points.

Usage: bench/bench_gis.py [--cli build/tslink-cli] [--runs 3] [--sizes 16000,1000000] [--work DIR]

Build Release first. Each figure is the best of --runs runs: wall time, CPU
time (user + system) and peak resident memory of the process. Both sides
write the same system (EPSG:32633), a 3D point layer with a spatial index,
and each output is checked for the right number of rows. Figures are
printed, never asserted."""
import argparse
import os
import shutil
import subprocess
import sys
import tempfile
import time

from bench_interchange import make_inputs  # the same job and CSV as the other interchange figures


def run_once(cmd, target):
    """Wall seconds, CPU seconds and peak RSS (MB) of one run of cmd."""
    if os.path.exists(target):
        os.remove(target)
    t0 = time.perf_counter()
    proc = subprocess.Popen(cmd, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
    _, status, usage = os.wait4(proc.pid, 0)
    wall = time.perf_counter() - t0
    err = proc.stderr.read().decode(errors="replace")
    proc.stderr.close()
    proc.returncode = os.waitstatus_to_exitcode(status)
    if proc.returncode != 0:
        raise SystemExit("failed: %s\n%s" % (" ".join(cmd), err))
    return wall, usage.ru_utime + usage.ru_stime, usage.ru_maxrss / 1024.0


def best(cmd, target, runs):
    results = [run_once(cmd, target) for _ in range(runs)]
    return min(r[0] for r in results), min(r[1] for r in results), max(r[2] for r in results)


def rows(gpkg, table):
    out = subprocess.run(["sqlite3", gpkg, 'SELECT count(*) FROM "%s"' % table], capture_output=True, text=True)
    return int(out.stdout.strip() or -1)


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--cli", default=os.path.join(os.path.dirname(__file__), "..", "build", "tslink-cli"))
    ap.add_argument("--runs", type=int, default=3)
    ap.add_argument("--work", default=None)
    ap.add_argument("--sizes", default="16000,1000000")
    args = ap.parse_args()
    cli = os.path.abspath(args.cli)
    if not shutil.which("ogr2ogr"):
        raise SystemExit("ogr2ogr is not installed (gdal-bin)")
    work = args.work or tempfile.mkdtemp(prefix="tslink_bench_gis_")
    os.makedirs(work, exist_ok=True)
    print("GeoPackage export, best of %d runs: wall s / CPU s / peak RSS MB" % args.runs)
    try:
        for n in [int(s) for s in args.sizes.split(",")]:
            bdt, csv, _ = make_inputs(work, n)
            ours = os.path.join(work, "tslink%d.gpkg" % n)
            theirs = os.path.join(work, "ogr%d.gpkg" % n)
            t = best([cli, "export", "--format", "gpkg", "--crs", "EPSG:32633", bdt, "-o", ours], ours, args.runs)
            o = best(["ogr2ogr", "-f", "GPKG", theirs, csv, "-a_srs", "EPSG:32633", "-nln", "job%d" % n,
                      "-oo", "X_POSSIBLE_NAMES=E", "-oo", "Y_POSSIBLE_NAMES=N", "-oo", "Z_POSSIBLE_NAMES=Z",
                      "-oo", "KEEP_GEOM_COLUMNS=NO"], theirs, args.runs)
            if shutil.which("sqlite3"):
                for path in (ours, theirs):
                    got = rows(path, "job%d" % n)
                    if got != n:
                        raise SystemExit("%s holds %d rows, not %d" % (path, got, n))
            print("n=%-8d tslink-cli %7.3f / %7.3f / %6.1f    ogr2ogr %7.3f / %7.3f / %6.1f    "
                  "ogr2ogr/tslink wall %.1fx CPU %.1fx"
                  % (n, t[0], t[1], t[2], o[0], o[1], o[2], o[0] / t[0], o[1] / t[1]))
            sys.stdout.flush()
    finally:
        if not args.work:
            shutil.rmtree(work, ignore_errors=True)
    return 0


if __name__ == "__main__":
    sys.exit(main())
