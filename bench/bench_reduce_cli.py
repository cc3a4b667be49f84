#!/usr/bin/env python3
"""Whole-process benchmark of `tslink-cli reduce` next to `tslink-cli list`
on the same large measurement file (the job bench_raw_cli.py's "listing"
input: INST, JOB, UNIT, then stations each followed by backsights and
distance observations, a CRD and an ANG every 20 records). Each command
runs under /usr/bin/time -v; the figures are the best wall and CPU times of
--runs runs and the largest peak RSS, with reduce's ratios to list. Nothing
is asserted.

Usage: bench/bench_reduce_cli.py [--cli build/tslink-cli] [--runs 3]
                                 [--records 1000000] [--work DIR]
Build Release first."""
import argparse
import os
import shutil
import sys
import tempfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import bench_raw_cli as raw  # noqa: E402


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--cli", default=os.path.join(os.path.dirname(__file__), "..", "build", "tslink-cli"))
    ap.add_argument("--runs", type=int, default=3)
    ap.add_argument("--records", type=int, default=1000000)
    ap.add_argument("--work", default=None)
    args = ap.parse_args()
    cli = os.path.abspath(args.cli)
    work = args.work or tempfile.mkdtemp(prefix="tslink_reducebench_")
    os.makedirs(work, exist_ok=True)
    try:
        src = os.path.join(work, "listing.TSM")
        raw.listing_stream(src, args.records)
        out = os.path.join(work, "out")
        print("%-22s %7s %8s %8s %8s %8s %8s %8s" %
              ("run", "in MB", "out MB", "wall s", "CPU s", "RSS MB", "x wall", "x CPU"))
        base = None
        for name, cmd in (("list", [cli, "list", src]),
                          ("reduce", [cli, "reduce", "-q", src]),
                          ("reduce --orient", [cli, "reduce", "-q", "--orient", src]),
                          ("reduce --unit ft", [cli, "reduce", "-q", "--unit", "ft", src])):
            wall, cpu, rss = raw.best(cmd, out, args.runs)
            if base is None:
                base = (wall, cpu)
            print("%-22s %7.1f %8.1f %8.2f %8.2f %8.1f %8.2f %8.2f" %
                  (name, os.path.getsize(src) / 1e6, os.path.getsize(out) / 1e6, wall, cpu, rss / 1024.0,
                   wall / base[0], cpu / base[1]))
    finally:
        if not args.work:
            shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    main()
