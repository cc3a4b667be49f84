#!/usr/bin/env python3
"""Checks a man page in packaging/ against the program it describes: the
sections a man page needs, SEE ALSO naming only pages the package installs,
groff reading it without a warning, and the real --help output of the
program (every option, command, format and exit status it prints is in the
page, and the page names no option the program does not take).

Usage: check_man_pages.py --page packaging/NAME.1 --program PATH
Exit status: 0 pass, 1 fail, 77 groff is not installed (skip)."""
import argparse
import os
import re
import shutil
import subprocess
import sys

SECTIONS = ["NAME", "SYNOPSIS", "DESCRIPTION", "OPTIONS", "EXIT STATUS", "FILES",
            "EXAMPLES", "SEE ALSO"]
LONG_OPTION = re.compile(r"(?<![\w-])--[a-z][a-z0-9-]*")
SHORT_OPTION = re.compile(r"(?<![\w-])-[a-zA-Z](?=[ ,])")


def roff_text(source):
    """The page's words as a reader sees them, near enough for matching:
    escaped minus signs and font changes resolved."""
    text = source.replace("\\-", "-").replace("\\&", "")
    text = re.sub(r"\\f[BIRP]", "", text)
    return re.sub(r'"', "", text)


def sections(source):
    """Section name -> the roff text of the section."""
    out = {}
    name = None
    for line in source.splitlines():
        m = re.match(r'\.SH\s+"?([^"]+)"?$', line)
        if m:
            name = m.group(1).strip()
            out[name] = ""
        elif name:
            out[name] += line + "\n"
    return out


def run_help(program, args):
    env = dict(os.environ)
    # --help must answer without a display.
    for var in ("DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"):
        env.pop(var, None)
    r = subprocess.run(["timeout", "30", program] + args + ["--help"], env=env,
                       stdout=subprocess.PIPE, stderr=subprocess.PIPE)
    if r.returncode != 0 or not r.stdout.startswith(b"Usage") and b"\nUsage" not in r.stdout:
        raise RuntimeError("%s %s--help: status %d, stdout %r, stderr %r" % (
            program, " ".join(args) + " " if args else "", r.returncode, r.stdout[:200],
            r.stderr[:200]))
    return r.stdout.decode("utf-8")


def help_texts(program):
    """The --help output of the program and, for a program with commands
    (tslink-cli), of each command it lists."""
    top = run_help(program, [])
    texts = {"": top}
    m = re.search(r"^Commands:\n((?:  \S.*\n)+)", top, re.M)
    if m:
        for line in m.group(1).splitlines():
            command = line.split()[0]
            texts[command] = run_help(program, [command])
    return texts


def exit_statuses(help_text):
    m = re.search(r"Exit status:(.*?)(?:\n\n|\Z)", help_text, re.S)
    if not m:
        return set()
    return set(re.findall(r"(?:^|;)\s*(\d)\s", m.group(1)))


def check(page_path, program):
    errors = []
    source = open(page_path, encoding="utf-8").read()
    name = os.path.basename(page_path).rsplit(".", 1)[0]
    secs = sections(source)

    found = [s for s in SECTIONS if s in secs]
    if found != SECTIONS or [s for s in secs if s in SECTIONS] != SECTIONS:
        errors.append("sections %s, want %s in this order" % (list(secs), SECTIONS))
    for s in SECTIONS:
        if s in secs and not roff_text(secs[s]).strip():
            errors.append("section %s is empty" % s)
    if not roff_text(secs.get("NAME", "")).strip().startswith(name + " - "):
        errors.append("NAME does not start with '%s - ': %r" % (name, secs.get("NAME")))

    # SEE ALSO: only pages the package installs (or the system holds).
    pages_here = {os.path.basename(p) for p in os.listdir(os.path.dirname(page_path))}
    refs = re.findall(r"^\.BR\s+(\S+)\s+\((\d)\)", secs.get("SEE ALSO", ""), re.M)
    if not refs:
        errors.append("SEE ALSO names no page")
    for ref, section in refs:
        ref = ref.replace("\\-", "-")
        if ref == name:
            errors.append("SEE ALSO names the page itself")
        elif "%s.%s" % (ref, section) not in pages_here and subprocess.run(
                ["man", "-w", "%s.%s" % (ref, section)] if shutil.which("man") else ["false"],
                stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL).returncode != 0:
            errors.append("SEE ALSO names %s(%s), a page that does not exist" % (ref, section))

    # groff reads the page without a warning (lintian checks the same).
    r = subprocess.run(["groff", "-man", "-ww", "-z", "-Tutf8", page_path],
                       stdout=subprocess.PIPE, stderr=subprocess.PIPE)
    if r.returncode != 0 or r.stderr:
        errors.append("groff: " + r.stderr.decode("utf-8", "replace").strip())

    # The program's own --help against the page.
    try:
        helps = help_texts(program)
    except RuntimeError as e:
        return errors + [str(e)]
    page = roff_text(source)
    help_all = "\n".join(helps.values())
    help_options = set(LONG_OPTION.findall(help_all))
    page_options = set(LONG_OPTION.findall(page))
    for o in sorted(help_options - page_options):
        errors.append("--help shows %s, the page does not" % o)
    for o in sorted(page_options - help_options):
        errors.append("the page names %s, which --help does not show" % o)
    for o in sorted(set(SHORT_OPTION.findall(help_all))):
        if not re.search(r"(?<![\w-])%s(?![\w-])" % re.escape(o), page):
            errors.append("--help shows %s, the page does not" % o)
    synopsis = roff_text(secs.get("SYNOPSIS", ""))
    for command in helps:
        if command and not re.search(r"(?<![\w-])%s %s\b" % (re.escape(name), re.escape(command)),
                                     synopsis):
            errors.append("command %s is not in the SYNOPSIS" % command)
    for command, text in helps.items():
        for m in re.finditer(r"FORMAT:\{([^}]*)\}", text):
            for key in m.group(1).split(","):
                if not re.search(r"(?<![\w-])%s(?![\w-])" % re.escape(key), synopsis):
                    errors.append("%s -f %s is not in the SYNOPSIS" % (command, key))
    statuses = exit_statuses(help_all)
    page_statuses = set(re.findall(r"^\.B\s+(\d)\s*$", secs.get("EXIT STATUS", ""), re.M))
    if statuses and statuses != page_statuses:
        errors.append("exit statuses: --help %s, page %s" % (sorted(statuses), sorted(page_statuses)))
    return errors


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--page", required=True)
    ap.add_argument("--program", required=True)
    a = ap.parse_args()
    if not shutil.which("groff"):
        print("SKIP: groff is not installed")
        return 77
    errors = check(a.page, a.program)
    for e in errors:
        print("FAIL %s: %s" % (os.path.basename(a.page), e))
    if not errors:
        print("PASS %s" % os.path.basename(a.page))
    return 1 if errors else 0


if __name__ == "__main__":
    sys.exit(main())
