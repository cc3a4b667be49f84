#!/usr/bin/env python3
"""Whole-process benchmark of tslink-cli import of a Leica GSI-16 file
(coordinate points) against `cat` of the same file (the I/O floor), with
the peak memory of each size, to show that memory stays flat.

Usage: bench/bench_fieldfiles.py [--cli build/tslink-cli] [--runs 3] [--sizes 16000,1000000]

Build Release first. Each time is the best wall time of --runs runs, and
beside it the best processor time (user + system), which a machine shared
with other work disturbs less; the ratios are printed as numbers, never
asserted."""
import argparse
import os
import resource
import shutil
import subprocess
import tempfile
import time


def word(wi, value, sign="+"):
    return "%s%s%016d" % (wi, sign, value)


def make_gsi16(path, n):
    """n GSI-16 blocks: point number, E, N, height in millimetres and a
    code in remark 1, as an instrument records measured coordinates."""
    with open(path, "wb") as f:
        chunk = []
        for i in range(n):
            name = ("P%d" % i).rjust(16, "0")
            e = 600000000 + (i % 9973) * 1370
            nn = 5000000000 + i * 731
            z = 100000 + (i % 311) * 10
            chunk.append("*110%03d+%s %s %s %s 71....+%s \r\n" % (
                i % 1000, name, word("81..00", e), word("82..00", nn), word("83..00", z),
                ("C%d" % (i % 97)).rjust(16, "0")))
            if len(chunk) == 10000:
                f.write("".join(chunk).encode())
                chunk = []
        f.write("".join(chunk).encode())


def cpu_seconds():
    r = resource.getrusage(resource.RUSAGE_CHILDREN)
    return r.ru_utime + r.ru_stime


def run(cmd, runs, stdout_path):
    """Best wall time, best processor time and the peak resident memory
    (KiB) of `cmd`."""
    best, best_cpu, peak = None, None, 0
    timer = shutil.which("time") and os.path.exists("/usr/bin/time")
    for _ in range(runs):
        full = (["/usr/bin/time", "-f", "%M"] if timer else []) + cmd
        with open(stdout_path, "wb") as out:
            c0 = cpu_seconds()
            t0 = time.perf_counter()
            r = subprocess.run(full, stdout=out, stderr=subprocess.PIPE)
            t = time.perf_counter() - t0
            c = cpu_seconds() - c0
        if r.returncode != 0:
            raise SystemExit("failed: %s\n%s" % (" ".join(cmd), r.stderr.decode(errors="replace")))
        if timer:
            peak = max(peak, int(r.stderr.decode().strip().splitlines()[-1]))
        best = t if best is None else min(best, t)
        best_cpu = c if best_cpu is None else min(best_cpu, c)
    return best, best_cpu, peak


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--cli", default=os.path.join(os.path.dirname(__file__), "..", "build", "tslink-cli"))
    ap.add_argument("--runs", type=int, default=3)
    ap.add_argument("--sizes", default="16000,1000000")
    ap.add_argument("--work", default=None)
    args = ap.parse_args()
    cli = os.path.abspath(args.cli)
    work = args.work or tempfile.mkdtemp(prefix="tslink_bench_field_")
    try:
        for n in [int(s) for s in args.sizes.split(",")]:
            gsi = os.path.join(work, "points%d.gsi" % n)
            make_gsi16(gsi, n)
            out = os.path.join(work, "out")
            cat_t, cat_c, cat_m = run(["cat", gsi], args.runs, out)
            imp_t, imp_c, imp_m = run([cli, "import", "-q", "-f", "gsi", gsi], args.runs, out)
            lst_t, lst_c, lst_m = run([cli, "list", "-q", gsi], args.runs, out)
            size = os.path.getsize(gsi) / 1e6
            print("%8d points, %.1f MB GSI-16:          wall          processor" % (n, size))
            print("  cat              %7.3f s           %7.3f s           %7d KiB" % (cat_t, cat_c, cat_m))
            for label, t, c, m in (("import -f gsi", imp_t, imp_c, imp_m), ("list", lst_t, lst_c, lst_m)):
                print("  %-15s  %7.3f s (%5.2fx)  %7.3f s (%5.2fx)  %7d KiB" % (
                    label, t, t / cat_t, c, c / max(cat_c, 1e-3), m))
    finally:
        if not args.work:
            shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    main()
