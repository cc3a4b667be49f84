#!/usr/bin/env python3
"""Whole-process benchmark of `tslink-cli list` and `tslink-cli polar` on
large measurement files, next to `cat` of the same input and output (the
I/O floor), in one run. Each command runs under /usr/bin/time -v; the
figures are the best wall and CPU (user + system) times of --runs runs and
the largest peak RSS.

Usage: bench/bench_raw_cli.py [--cli build/tslink-cli] [--runs 3]
                              [--records 1000000] [--work DIR]

Build Release first. Inputs (made here, record by record):
  listing  a job as an instrument writes it: INST, JOB, UNIT, then stations
           each followed by its observations, a few CRD and ANG between;
  polar    the same number of records, 50 000 stations, 200 of which carry
           all observations (output near the input size);
  shared   4 000 stations and 4 000 observations all on one link byte, so
           every station lists every observation (16 million lines from a
           336 kB file).
The floor for a command is `cat IN >/dev/null` plus `cat OUT >FILE`, where
OUT is what the command wrote: reading the input and writing the output
once. Ratios to the floor are printed for the wall time and for the CPU time
(on a busy machine the wall time of a short run like cat's says little),
never asserted."""
import argparse
import os
import random
import re
import shutil
import struct
import subprocess
import tempfile
import time

CRD, DIST, ANG, STN, BS, INST, JOB, UNIT = 0, 1, 2, 3, 6, 129, 130, 131


def rec(kind, name=b"", code=b"", height=None, link=0):
    b = bytearray(42)
    b[0] = kind
    b[1:1 + len(name)] = name
    b[10:10 + len(code)] = code
    if height is not None:
        b[19:23] = struct.pack(">f", height)
    b[41] = link
    return b


def fixed(b, off, whole, thou):
    b[off:off + 6] = struct.pack(">ih", whole, thou)


def station(rng, i, link):
    b = rec(STN, b"S%d" % i, height=1.5 + rng.randrange(300) / 1000.0, link=link)
    fixed(b, 23, 1000 + rng.randrange(9000), rng.randrange(1000))
    fixed(b, 29, 2000 + rng.randrange(9000), rng.randrange(1000))
    fixed(b, 35, rng.randrange(100), rng.randrange(1000))
    return bytes(b)


def observation(rng, i, link):
    if i % 10 == 0:
        b = rec(BS, b"B%d" % i, height=1.5, link=link)
        fixed(b, 23, 1100 + rng.randrange(9000), rng.randrange(1000))
        fixed(b, 29, 2100 + rng.randrange(9000), rng.randrange(1000))
        fixed(b, 35, rng.randrange(100), 0)
        return bytes(b)
    b = rec(DIST, b"P%d" % i, b"TREE" if i % 3 == 0 else b"", 1.5, link)
    b[23:35] = struct.pack(">fII", rng.randrange(500000) / 1000.0, rng.randrange(1296000), rng.randrange(1296000))
    return bytes(b)


def header():
    inst = rec(INST)
    inst[1:7] = b"TS-602"
    inst[11:14] = b"1.2"
    inst[15:22] = b"S123456"
    job = rec(JOB, b"JOB1")
    unit = rec(UNIT)
    unit[5:9] = struct.pack(">hh", 68, 2992)
    unit[13:17] = struct.pack(">f", 1.0)
    return bytes(inst) + bytes(job) + bytes(unit)


def listing_stream(path, records):
    rng = random.Random(7)
    crd = rec(CRD, b"C", height=1.5)
    fixed(crd, 23, 1, 500)
    fixed(crd, 29, -2, -5)
    fixed(crd, 35, 3, 0)
    ang = rec(ANG, b"A", height=1.5)
    ang[27:35] = struct.pack(">II", 324000, 45296)
    with open(path, "wb") as f:
        f.write(header())
        chunk = []
        for i in range(3, records):
            if i % 20 == 3:
                chunk.append(station(rng, i, i // 20 % 256))
            elif i % 20 == 19:
                chunk.append(bytes(crd))
            elif i % 20 == 18:
                chunk.append(bytes(ang))
            else:
                chunk.append(observation(rng, i, i // 20 % 256))
            if len(chunk) == 10000:
                f.write(b"".join(chunk))
                chunk = []
        f.write(b"".join(chunk))


def polar_stream(path, records, stations):
    rng = random.Random(11)
    working = 200
    idle = stations - working
    observations = records - stations - 1
    out = [header()[:42]]
    obs = idle_done = 0
    for w in range(working):
        out.append(station(rng, w, w))
        mine = observations // working + (1 if w < observations % working else 0)
        for _ in range(mine):
            out.append(observation(rng, obs, w))
            obs += 1
            while idle_done < idle and idle_done * observations < obs * idle:
                out.append(station(rng, working + idle_done, 200 + idle_done % 56))
                idle_done += 1
    while idle_done < idle:
        out.append(station(rng, working + idle_done, 200 + idle_done % 56))
        idle_done += 1
    with open(path, "wb") as f:
        f.write(b"".join(out))


def shared_stream(path, pairs):
    rng = random.Random(5)
    out = [header()[:42]]
    for i in range(pairs):
        out.append(station(rng, i, 0))
        b = bytearray(observation(rng, 1, 0))
        out.append(bytes(b))
    with open(path, "wb") as f:
        f.write(b"".join(out))


def timed(cmd, stdout_path):
    """Runs cmd under /usr/bin/time -v; returns (wall seconds, CPU seconds,
    peak RSS kB). Wall and CPU (user + system, from wait4) are taken here,
    finer than time's 10 ms; the peak RSS is time's."""
    with open(stdout_path, "wb") as out, tempfile.TemporaryFile() as err_file:
        t0 = time.perf_counter()
        p = subprocess.Popen(["/usr/bin/time", "-v"] + cmd, stdout=out, stderr=err_file)
        _, status, usage = os.wait4(p.pid, 0)
        wall = time.perf_counter() - t0
        p.returncode = os.waitstatus_to_exitcode(status)
        err_file.seek(0)
        err = err_file.read().decode(errors="replace")
    if p.returncode != 0:
        raise SystemExit("failed: %s\n%s" % (" ".join(cmd), err))
    cpu = usage.ru_utime + usage.ru_stime
    rss = int(re.search(r"Maximum resident set size \(kbytes\): (\d+)", err).group(1))
    return wall, cpu, rss


def best(cmd, stdout_path, runs):
    """The quickest wall time and CPU time of `runs` runs, the largest RSS."""
    walls, cpus, rsss = zip(*(timed(cmd, stdout_path) for _ in range(runs)))
    return min(walls), min(cpus), max(rsss)


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--cli", default=os.path.join(os.path.dirname(__file__), "..", "build", "tslink-cli"))
    ap.add_argument("--runs", type=int, default=3)
    ap.add_argument("--records", type=int, default=1000000)
    ap.add_argument("--shared-pairs", type=int, default=4000)
    ap.add_argument("--work", default=None)
    args = ap.parse_args()
    cli = os.path.abspath(args.cli)
    work = args.work or tempfile.mkdtemp(prefix="tslink_rawbench_")
    os.makedirs(work, exist_ok=True)
    try:
        inputs = {
            "listing": os.path.join(work, "listing.TSM"),
            "polar": os.path.join(work, "polar.TSM"),
            "shared": os.path.join(work, "shared.TSM"),
        }
        listing_stream(inputs["listing"], args.records)
        polar_stream(inputs["polar"], args.records, 50000)
        shared_stream(inputs["shared"], args.shared_pairs)
        out = os.path.join(work, "out")
        copy = os.path.join(work, "copy")
        print("%-22s %7s %8s %8s %8s %8s %8s %8s" %
              ("run", "in MB", "out MB", "wall s", "CPU s", "RSS MB", "x wall", "x CPU"))
        for cmd, name in (("list", "listing"), ("list", "polar"), ("polar", "polar"), ("polar", "shared")):
            src = inputs[name]
            t, cpu, rss = best([cli, cmd, src], out, args.runs)
            out_mb = os.path.getsize(out) / 1e6
            t_in, cpu_in, rss_in = best(["cat", src], os.devnull, args.runs)
            t_out, cpu_out, rss_out = best(["cat", out], copy, args.runs)
            floor = t_in + t_out
            cpu_floor = cpu_in + cpu_out
            print("%-22s %7.1f %8.1f %8.3f %8.3f %8.1f %8.2f %8.2f" %
                  ("%s %s" % (cmd, name), os.path.getsize(src) / 1e6, out_mb, t, cpu, rss / 1024.0, t / floor,
                   cpu / cpu_floor))
            print("%-22s %7s %8s %8.3f %8.3f %8.1f" % ("  cat in + cat out", "", "", floor, cpu_in + cpu_out,
                                                     max(rss_in, rss_out) / 1024.0))
    finally:
        if not args.work:
            shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    main()
