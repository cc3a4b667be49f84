#!/usr/bin/env bash
# Link fault soak: tslink-cli download/upload against tslink-sim over
# pseudo-terminals, with seeded faults on the line (bad checksums, short
# blocks, noise bytes, wrong echoes).
#
#   scripts/soak.sh [--short] [--seed N] [--faults P] [--cli PATH] [--sim PATH] [--work DIR]
#
# Full run: 10000 raw measurement records and 2000 coordinate records down,
# 2000 points up, the instrument killed mid-transfer, Ctrl-C mid-transfer,
# the program itself killed (SIGKILL) mid-download.
# --short: the same runs with fewer records (about half a minute; ctest runs
# this one). Binaries default to build/tslink-cli and build/tslink-sim.
#
# Checks after every run:
#   - the run ends (each program under a time limit);
#   - download: the file holds exactly the records the instrument saw
#     acknowledged, once each, in order, byte for byte (the raw stream is
#     compared with the instrument's file; coordinates with a fault-free
#     run of the same file);
#   - upload: the instrument took every line once, in order, and the
#     program counted each line once;
#   - instrument gone mid-transfer: "Communication error!", and the file
#     holds every record received up to then (a prefix of the instrument's
#     file, as many records as the program counted);
#   - Ctrl-C mid-transfer: exit 3 within one second, same prefix;
#   - every download's journal (kept in the work folder) gives, through
#     tslink-cli recover, exactly the file the download wrote; after the
#     program was killed, every record the instrument saw acknowledged.
# Prints a table of records, injected faults, records kept, duplicates and
# losses; exit status 0 when every check held.
set -euo pipefail
here="$(cd "$(dirname "$0")/.." && pwd)"
exec python3 - "$here" "$@" <<'PYEOF'
import os, random, re, shutil, signal, subprocess, sys, tempfile, time

root = sys.argv[1]
args = sys.argv[2:]
opt = {"short": False, "seed": 20261215, "faults": None,
       "cli": os.path.join(root, "build", "tslink-cli"),
       "sim": os.path.join(root, "build", "tslink-sim"), "work": None}
i = 0
while i < len(args):
    a = args[i]
    if a == "--short":
        opt["short"] = True
    elif a in ("--seed", "--faults", "--cli", "--sim", "--work") and i + 1 < len(args):
        i += 1
        v = args[i]
        opt[a[2:]] = int(v) if a == "--seed" else float(v) if a == "--faults" else v
    else:
        sys.stderr.write("soak.sh: unknown argument %s\n" % a)
        sys.exit(2)
    i += 1

for exe in (opt["cli"], opt["sim"]):
    if not os.access(exe, os.X_OK):
        sys.stderr.write("soak.sh: %s is not built\n" % exe)
        sys.exit(2)

short = opt["short"]
N_RAW = 600 if short else 10000
N_COORD = 150 if short else 2000
N_UP = 60 if short else 2000
# Short runs take a higher rate so a few hundred attempts still carry 5 %.
FAULTS = opt["faults"] if opt["faults"] is not None else (0.08 if short else 0.06)
SEED = opt["seed"]
work = opt["work"] or tempfile.mkdtemp(prefix="tslink-soak-")
os.makedirs(work, exist_ok=True)
rng = random.Random(SEED)
# The downloads' journals go to the work folder, not the user's own.
journal_dir = os.path.join(work, "data-home", "tslink", "downloads")
os.environ["XDG_DATA_HOME"] = os.path.join(work, "data-home")

failures = []
table = []


def check(cond, what):
    if not cond:
        failures.append(what)
        print("  FAIL: " + what, flush=True)
    return cond


# ---------------------------------------------------------------------------
# Data the instrument holds

def raw_records(n, seed):
    """n raw records: an INST record first, then every kind (known and not)
    with random bytes, each carrying its index in bytes 1..8 so duplicates
    and losses can be counted."""
    r = random.Random(seed)
    recs = [bytes([129]) + b"TS-602".ljust(20, b"\0") + b"1.2".ljust(6, b"\0") +
            b"S123456".ljust(15, b"\0")]
    kinds = [0, 1, 2, 3, 4, 5, 6, 130, 7, 64, 255]
    for k in range(1, n):
        b = bytearray(r.randrange(256) for _ in range(42))
        b[0] = r.choice(kinds)
        b[1:10] = ("%08d" % k).encode() + b"\0"
        recs.append(bytes(b))
    return recs


def coord_line(pt, code, n, e, z):
    return pt.ljust(9) + code.ljust(9) + n.ljust(12) + e.ljust(12) + z.ljust(12)


def coord_lines(n, seed):
    r = random.Random(seed)
    out = []
    for k in range(n):
        pt = "P%d" % (k + 1)
        code = r.choice(["", "TREE", "KERB", "MH1"])
        vals = ["%.3f" % (r.randrange(-99999999, 999999999) / 1000.0) for _ in range(3)]
        out.append(coord_line(pt, code, *vals))
    return out


def write(path, data):
    with open(path, "wb") as f:
        f.write(data)


def read(path):
    try:
        with open(path, "rb") as f:
            return f.read()
    except OSError:
        return None


# ---------------------------------------------------------------------------
# Processes

class Sim:
    def __init__(self, name, simargs):
        self.err_path = os.path.join(work, name + ".sim.err")
        self.err = open(self.err_path, "wb")
        self.p = subprocess.Popen([opt["sim"]] + simargs + ["--timeout", "30"],
                                  stdout=subprocess.PIPE, stderr=self.err)
        self.device = self.p.stdout.readline().decode().strip()

    def wait(self, timeout):
        try:
            return self.p.wait(timeout=timeout)
        except subprocess.TimeoutExpired:
            self.p.kill()
            self.p.wait()
            return None

    def kill(self):
        if self.p.poll() is None:
            self.p.send_signal(signal.SIGKILL)
        self.p.wait()

    def log(self):
        self.err.flush()
        return (read(self.err_path) or b"").decode(errors="replace")


def start_cli(name, cliargs):
    err_path = os.path.join(work, name + ".cli.err")
    err = open(err_path, "wb")
    p = subprocess.Popen([opt["cli"]] + cliargs, stdout=subprocess.DEVNULL, stderr=err)
    return p, err_path


def wait_cli(p, timeout):
    """Exit status, or None when it did not end in time (then killed)."""
    try:
        return p.wait(timeout=timeout)
    except subprocess.TimeoutExpired:
        p.kill()
        p.wait()
        return None


def transferred(err_text):
    m = re.findall(r"Transferred: (\d+)", err_text)
    return int(m[-1]) if m else -1


def sim_counts(log):
    m = re.search(r"(?:sent|received) (\d+) records, (\d+) faults injected", log)
    return (int(m.group(1)), int(m.group(2))) if m else (-1, -1)


def newest_journal():
    try:
        names = sorted(n for n in os.listdir(journal_dir) if n.endswith(".journal"))
    except OSError:
        return None
    return os.path.join(journal_dir, names[-1]) if names else None


def recovered(name, suffix):
    """What tslink-cli recover makes of the newest journal, written to a
    file ending in `suffix` (None when it fails)."""
    journal = newest_journal()
    if not journal:
        return None
    out = os.path.join(work, name + ".recovered" + suffix)
    rc = subprocess.call([opt["cli"], "recover", "-q", journal, "-o", out], stderr=subprocess.DEVNULL)
    return read(out) if rc == 0 else None


def check_journal(name, suffix, expected):
    check(recovered(name, suffix) == expected,
          "%s: tslink-cli recover of the journal differs from the download's file" % name)


def count_dups_losses(kept_keys, sent_keys):
    seen = {}
    for k in kept_keys:
        seen[k] = seen.get(k, 0) + 1
    dups = sum(c - 1 for c in seen.values() if c > 1)
    losses = sum(1 for k in sent_keys if k not in seen)
    return dups, losses


# ---------------------------------------------------------------------------
# Runs

def run_download_raw(name, n, seed, faults, baud=0):
    print("== %s: %d raw records down, faults %.2f, seed %d%s"
          % (name, n, faults, seed, ", paced at %d baud" % baud if baud else ""), flush=True)
    recs = raw_records(n, seed)
    src = os.path.join(work, name + ".in.TSM")
    out = os.path.join(work, name + ".out.TSM")
    write(src, b"".join(recs))
    if os.path.exists(out):
        os.remove(out)
    t0 = time.time()
    pace = ["--baud", str(baud)] if baud else []
    sim = Sim(name, ["download", src, "--faults", str(faults), "--seed", str(seed)] + pace)
    p, err_path = start_cli(name, ["download", "--port", sim.device, "-o", out] + pace)
    rc = wait_cli(p, 60 + n * (0.2 + (500.0 / baud if baud else 0)))
    src_rc = sim.wait(30)
    secs = time.time() - t0
    err = (read(err_path) or b"").decode(errors="replace")
    taken, injected = sim_counts(sim.log())
    got = read(out) or b""
    kept = [got[k:k + 42] for k in range(0, len(got) - len(got) % 42, 42)]
    dups, losses = count_dups_losses([r[1:10] for r in kept], [r[1:10] for r in recs])
    check(rc == 0, "%s: tslink-cli exit %s (%s)" % (name, rc, err.strip()[-200:]))
    check(src_rc == 0, "%s: tslink-sim exit %s" % (name, src_rc))
    check(injected * 100 >= 5 * n or faults < 0.05,
          "%s: only %d faults injected over %d records" % (name, injected, n))
    check(taken == n, "%s: the instrument saw %d of %d records acknowledged" % (name, taken, n))
    check(transferred(err) == n, "%s: the program counted %d" % (name, transferred(err)))
    check(len(got) % 42 == 0, "%s: output size %d not whole records" % (name, len(got)))
    check(got == b"".join(recs), "%s: output differs from what the instrument sent" % name)
    check_journal(name, ".TSM", got)
    table.append((name, n, injected, len(kept), dups, losses, secs))


def run_download_coord(name, n, seed, faults, form):
    print("== %s: %d coordinate records down (%s), faults %.2f, seed %d" % (name, n, form, faults, seed),
          flush=True)
    lines = coord_lines(n, seed)
    src = os.path.join(work, name + ".in.BDT")
    write(src, "".join(l + "\r\n" for l in lines).encode())
    outs = {}
    for label, f in (("clean", 0.0), ("faulted", faults)):
        out = os.path.join(work, "%s.%s.BDT" % (name, label))
        if os.path.exists(out):
            os.remove(out)
        sim = Sim(name + "." + label, ["download", src, "--as", form, "--faults", str(f),
                                       "--seed", str(seed)])
        t0 = time.time()
        p, err_path = start_cli(name + "." + label, ["download", "--port", sim.device, "-o", out])
        rc = wait_cli(p, 60 + n * 0.2)
        src_rc = sim.wait(30)
        err = (read(err_path) or b"").decode(errors="replace")
        taken, injected = sim_counts(sim.log())
        check(rc == 0, "%s %s: tslink-cli exit %s (%s)" % (name, label, rc, err.strip()[-200:]))
        check(src_rc == 0, "%s %s: tslink-sim exit %s" % (name, label, src_rc))
        check(taken == n, "%s %s: the instrument saw %d of %d acknowledged" % (name, label, taken, n))
        check(transferred(err) == n, "%s %s: the program counted %d" % (name, label, transferred(err)))
        outs[label] = (read(out) or b"", injected, time.time() - t0)
        check_journal(name + "." + label, ".BDT", outs[label][0])
    clean, faulted = outs["clean"][0], outs["faulted"][0]
    got_lines = faulted.split(b"\r\n")[:-1] if faulted else []
    names = [l[:9].strip() for l in got_lines]
    dups, losses = count_dups_losses(names, [("P%d" % (k + 1)).encode() for k in range(n)])
    check(names == [("P%d" % (k + 1)).encode() for k in range(n)],
          "%s: point names not exactly P1..P%d in order" % (name, n))
    check(faulted == clean, "%s: the faulted run's file differs from the fault-free run's" % name)
    check(len(clean.split(b"\r\n")) - 1 == n, "%s: the fault-free run kept %d lines"
          % (name, len(clean.split(b"\r\n")) - 1))
    table.append((name, n, outs["faulted"][1], len(got_lines), dups, losses, outs["faulted"][2]))


def run_upload(name, n, seed, faults, form):
    print("== %s: %d points up (%s), faults %.2f, seed %d" % (name, n, form, faults, seed), flush=True)
    lines = coord_lines(n, seed)
    src = os.path.join(work, name + ".in.BDT")
    got_path = os.path.join(work, name + ".got.BDT")
    write(src, "".join(l + "\r\n" for l in lines).encode())
    if os.path.exists(got_path):
        os.remove(got_path)
    t0 = time.time()
    sim = Sim(name, ["upload", "-o", got_path, "--form", form, "--faults", str(faults),
                     "--seed", str(seed)])
    p, err_path = start_cli(name, ["upload", "--port", sim.device, src])
    rc = wait_cli(p, 60 + n * 0.5)
    src_rc = sim.wait(30)
    secs = time.time() - t0
    err = (read(err_path) or b"").decode(errors="replace")
    taken, injected = sim_counts(sim.log())
    got = read(got_path) or b""
    got_lines = got.split(b"\r\n")[:-1] if got else []
    names = [l[:9].strip() for l in got_lines]
    want = [("P%d" % (k + 1)).encode() for k in range(n)]
    dups, losses = count_dups_losses(names, want)
    check(rc == 0, "%s: tslink-cli exit %s (%s)" % (name, rc, err.strip()[-200:]))
    check(src_rc == 0, "%s: tslink-sim exit %s" % (name, src_rc))
    check(injected * 100 >= 5 * n or faults < 0.05,
          "%s: only %d faults injected over %d records" % (name, injected, n))
    check(taken == n, "%s: the instrument took %d of %d" % (name, taken, n))
    check(transferred(err) == n, "%s: the program counted %d" % (name, transferred(err)))
    check(names == want, "%s: the instrument's points are not exactly P1..P%d in order" % (name, n))
    if form == "binary":
        check(got == "".join(l + "\r\n" for l in lines).encode(),
              "%s: the instrument's job differs from the uploaded job" % name)
    table.append((name, n, injected, len(got_lines), dups, losses, secs))


def run_cut_short(name, n, seed, how):
    """The instrument vanishes (sim killed) or the user presses Ctrl-C in the
    middle of a raw download."""
    print("== %s: %d raw records down, %s mid-transfer, seed %d" % (name, n, how, seed), flush=True)
    recs = raw_records(n, seed)
    src = os.path.join(work, name + ".in.TSM")
    out = os.path.join(work, name + ".out.TSM")
    write(src, b"".join(recs))
    if os.path.exists(out):
        os.remove(out)
    r = random.Random(seed)
    sim = Sim(name, ["download", src, "--faults", str(FAULTS), "--seed", str(seed)])
    t0 = time.time()
    p, err_path = start_cli(name, ["download", "--port", sim.device, "-o", out])
    time.sleep(0.8 + r.random() * 1.5)
    t_cut = time.time()
    if how == "kill":
        sim.kill()
        rc = wait_cli(p, 30)
    else:
        p.send_signal(signal.SIGINT)
        rc = wait_cli(p, 20)
        sim.wait(30)
    ended = time.time() - t_cut
    err = (read(err_path) or b"").decode(errors="replace")
    got = read(out)
    count = transferred(err)
    check(got is not None, "%s: no output file written" % name)
    got = got or b""
    kept = [got[k:k + 42] for k in range(0, len(got) - len(got) % 42, 42)]
    dups, losses = count_dups_losses([x[1:10] for x in kept], [x[1:10] for x in recs[:len(kept)]])
    if how == "kill":
        check(rc == 3, "%s: tslink-cli exit %s, wanted 3 for a communication error (%s)"
              % (name, rc, err.strip()[-200:]))
        check("Communication error!" in err, "%s: no 'Communication error!' on stderr" % name)
    else:
        check(rc == 3, "%s: tslink-cli exit %s after Ctrl-C (%s)" % (name, rc, err.strip()[-200:]))
        check(ended < 1.0, "%s: tslink-cli took %.1f s to stop after Ctrl-C" % (name, ended))
    check(0 < len(kept) < n, "%s: %d records kept (cut not mid-transfer?)" % (name, len(kept)))
    check_journal(name, ".TSM", got)
    check(len(got) == 42 * count, "%s: %d bytes kept but %d records counted" % (name, len(got), count))
    check(got == b"".join(recs)[:len(got)], "%s: the kept records are not the records sent" % name)
    print("  ended %.1f s after the cut, %d records kept" % (ended, len(kept)), flush=True)
    table.append((name, n, 0, len(kept), dups, losses, time.time() - t0))


def run_upload_cut_short(name, n, seed, how):
    """The instrument vanishes, or the user presses Ctrl-C, in the middle of
    an upload: the program must end and say so."""
    print("== %s: %d points up, %s mid-transfer, seed %d" % (name, n, how, seed), flush=True)
    lines = coord_lines(n, seed)
    src = os.path.join(work, name + ".in.BDT")
    got_path = os.path.join(work, name + ".got.BDT")
    write(src, "".join(l + "\r\n" for l in lines).encode())
    sim = Sim(name, ["upload", "-o", got_path, "--faults", str(FAULTS), "--seed", str(seed),
                     "--baud", "9600"])
    t0 = time.time()
    p, err_path = start_cli(name, ["upload", "--port", sim.device, "--baud", "9600", src])
    time.sleep(1.0 + random.Random(seed).random())
    t_cut = time.time()
    if how == "kill":
        sim.kill()
        rc = wait_cli(p, 30)
    else:
        p.send_signal(signal.SIGINT)
        rc = wait_cli(p, 20)
        sim.wait(30)
    ended = time.time() - t_cut
    err = (read(err_path) or b"").decode(errors="replace")
    count = transferred(err)
    if how == "kill":
        check(rc == 3, "%s: tslink-cli exit %s, wanted 3 for a communication error (%s)"
              % (name, rc, err.strip()[-200:]))
        check("Communication error!" in err, "%s: no 'Communication error!' on stderr" % name)
    else:
        check(rc == 3, "%s: tslink-cli exit %s after Ctrl-C (%s)" % (name, rc, err.strip()[-200:]))
        got = read(got_path) or b""
        got_lines = got.split(b"\r\n")[:-1] if got else []
        check([l[:9].strip() for l in got_lines] == [("P%d" % (k + 1)).encode() for k in range(len(got_lines))],
              "%s: the instrument's points are not P1.. in order" % name)
        check(abs(len(got_lines) - count) <= 1,
              "%s: the instrument took %d, the program counted %d" % (name, len(got_lines), count))
    check(0 < count < n, "%s: %d counted (cut not mid-transfer?)" % (name, count))
    print("  ended %.1f s after the cut, %d points sent" % (ended, count), flush=True)
    table.append((name, n, 0, count, 0, 0, time.time() - t0))


def run_crash(name, n, seed):
    """The program itself dies (SIGKILL) in the middle of a raw download:
    its journal must hold every record the instrument saw acknowledged."""
    print("== %s: %d raw records down, tslink-cli killed mid-transfer, seed %d" % (name, n, seed),
          flush=True)
    recs = raw_records(n, seed)
    src = os.path.join(work, name + ".in.TSM")
    out = os.path.join(work, name + ".out.TSM")
    write(src, b"".join(recs))
    before = newest_journal()
    sim = Sim(name, ["download", src, "--faults", str(FAULTS), "--seed", str(seed), "--verbose"])
    t0 = time.time()
    p, err_path = start_cli(name, ["download", "--port", sim.device, "-o", out])
    time.sleep(0.8 + random.Random(seed).random() * 1.5)
    p.send_signal(signal.SIGKILL)
    p.wait()
    sim.wait(30)
    acked = len(re.findall(r"record \d+ taken", sim.log()))
    check(newest_journal() not in (None, before), "%s: no journal was made" % name)
    got = recovered(name, ".TSM") or b""
    kept = len(got) // 42
    check(not os.path.exists(out), "%s: the killed program wrote its file" % name)
    check(got == b"".join(recs)[:len(got)], "%s: the journal's records are not the records sent" % name)
    check(acked <= kept <= acked + 1,
          "%s: the instrument saw %d acknowledged, the journal holds %d" % (name, acked, kept))
    table.append((name, n, 0, kept, 0, max(0, acked - kept), time.time() - t0))


run_download_raw("down-raw", N_RAW, SEED, FAULTS)
run_download_raw("down-paced", 100 if short else 1000, SEED + 5, FAULTS, 19200)
run_download_coord("down-coord", N_COORD, SEED + 1, FAULTS, "binary")
run_download_coord("down-text", N_COORD // 2, SEED + 2, FAULTS, "text")
run_upload("up-binary", N_UP, SEED + 3, FAULTS, "binary")
if not short:
    run_upload("up-text", N_UP // 4, SEED + 4, FAULTS, "text")
cuts = 1 if short else 3
for k in range(cuts):
    run_cut_short("vanish-%d" % (k + 1), 2000, SEED + 10 + k, "kill")
    run_cut_short("ctrl-c-%d" % (k + 1), 2000, SEED + 20 + k, "interrupt")
    run_upload_cut_short("up-vanish-%d" % (k + 1), 500, SEED + 30 + k, "kill")
    run_upload_cut_short("up-ctrl-c-%d" % (k + 1), 500, SEED + 40 + k, "interrupt")
    run_crash("crash-%d" % (k + 1), 2000, SEED + 50 + k)

print()
print("%-14s %8s %8s %8s %10s %7s %8s" % ("run", "records", "faults", "kept", "duplicates",
                                           "losses", "seconds"))
for row in table:
    print("%-14s %8d %8d %8d %10d %7d %8.1f" % row)
print()
if failures:
    print("soak: %d check(s) failed (work folder %s)" % (len(failures), work))
    sys.exit(1)
print("soak: every check held")
if not opt["work"]:
    shutil.rmtree(work, ignore_errors=True)
PYEOF
