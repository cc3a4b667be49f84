"""Every text of the window has its translation in each app/translations/*.ts
file, and each translation keeps what the program relies on: the %1 %2
placeholders, the "|" separators of hints and file filters, the filters'
patterns, a mnemonic where the English has one, and the line breaks.

lupdate (Qt's translation tool) is run over the sources into a copy of each
file first, so a text added to the code without a translation is found.
Usage: check_translations.py SOURCE_DIR [LUPDATE]
"""
import os
import re
import shutil
import subprocess
import sys
import tempfile
import xml.etree.ElementTree as ET

source_dir = sys.argv[1]
lupdate = sys.argv[2] if len(sys.argv) > 2 else ""
folders = ["app", "link/qt", "interchange/qt", "records/qt"]
ts_dir = os.path.join(source_dir, "app", "translations")
files = sorted(f for f in os.listdir(ts_dir) if f.endswith(".ts"))
if not files:
    print("no .ts files in " + ts_dir)
    sys.exit(1)

faults = []
with tempfile.TemporaryDirectory() as tmp:
    for name in files:
        path = os.path.join(tmp, name)
        shutil.copy(os.path.join(ts_dir, name), path)
        if lupdate:
            subprocess.run([lupdate, "-no-obsolete", "-locations", "none", "-silent", "-I", source_dir] +
                           [os.path.join(source_dir, f) for f in folders] + ["-ts", path],
                           check=True, stdout=subprocess.DEVNULL)
        for ctx in ET.parse(path).getroot().findall("context"):
            cname = ctx.find("name").text
            for m in ctx.findall("message"):
                src = m.find("source").text or ""
                tr_el = m.find("translation")
                tr = tr_el.text or ""
                # A function, not a format string: a source may hold "%1".
                where = lambda fault, cname=cname, src=src: "%s: %s [%s] %r" % (name, cname, fault, src)
                if tr_el.get("type") in ("unfinished", "vanished", "obsolete") or not tr:
                    faults.append(where("not translated"))
                    continue
                if sorted(re.findall(r"%\d", src)) != sorted(re.findall(r"%\d", tr)):
                    faults.append(where("placeholders differ"))
                if src.count("|") != tr.count("|"):
                    faults.append(where("| separators differ"))
                if src.count("\n") != tr.count("\n"):
                    faults.append(where("line breaks differ"))
                if re.search(r"&[^& ]", src) and not re.search(r"&[^& ]", tr):
                    faults.append(where("no mnemonic"))
                if sorted(re.findall(r"\*\.\w+", src)) != sorted(re.findall(r"\*\.\w+", tr)):
                    faults.append(where("file patterns differ"))

for f in faults:
    print(f)
print("%d passed, %d failed" % (0 if faults else 1, 1 if faults else 0))
sys.exit(1 if faults else 0)
