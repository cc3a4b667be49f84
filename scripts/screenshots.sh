#!/usr/bin/env bash
# Takes the README's screenshots of the main window and the plan view under
# Xvfb: a small site survey is imported with tslink-cli, opened in tslink,
# a row is found with the find box and the plan view is opened with F11.
# Then the same under a Chinese locale (zh_CN.UTF-8): the main window with
# Chinese point codes, and a message box.
#
#   scripts/screenshots.sh BUILD_DIR [OUT_DIR]
#
# Needs xvfb-run, xdotool and ImageMagick's `import`.
set -euo pipefail

build=${1:?usage: scripts/screenshots.sh BUILD_DIR [OUT_DIR]}
out=${2:-$(dirname "$0")/../docs}
build=$(cd "$build" && pwd)
mkdir -p "$out"
out=$(cd "$out" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# A site: three control points, a curved road with both edges, a building,
# trees and manholes.
python3 - "$work/site.csv" <<'EOF'
import math, sys
rows = []
n0, e0 = 4210350.0, 512480.0
rows += [("CP1", n0 - 40, e0 - 70, 101.204, "CP"), ("CP2", n0 + 95, e0 + 160, 103.877, "CP"),
         ("CP3", n0 - 55, e0 + 210, 102.415, "CP")]
for i in range(18):
    t = i / 17.0
    a = 0.6 * t
    cn, ce = n0 - 20 + 150 * t, e0 - 60 + 230 * t + 25 * math.sin(3 * t)
    dn, de = math.cos(a + 0.9), -math.sin(a + 0.9)
    rows.append(("RL%d" % (i + 1), cn + 4 * dn, ce + 4 * de, 101.5 + t, "EDGE"))
    rows.append(("RR%d" % (i + 1), cn - 4 * dn, ce - 4 * de, 101.5 + t, "EDGE"))
for i, (dn, de) in enumerate([(0, 0), (0, 24), (-15, 24), (-15, 0)]):
    rows.append(("B%d" % (i + 1), n0 + 60 + dn, e0 - 20 + de, 102.9, "BLDG"))
for i in range(10):
    rows.append(("T%d" % (i + 1), n0 - 30 + 9 * (i % 5), e0 + 120 + 14 * (i // 5) + 3 * i, 101.8, "TREE"))
for i in range(4):
    rows.append(("MH%d" % (i + 1), n0 - 12 + 36 * i, e0 - 40 + 55 * i, 101.1, "MH"))
with open(sys.argv[1], "w", newline="") as f:
    for pt, n, e, z, code in rows:
        f.write('"%s","%.3f","%.3f","%.3f","%s"\r\n' % (pt, n, e, z, code))
EOF
"$build/tslink-cli" import --format csv "$work/site.csv" -o "$work/SITE.BDT"

cat > "$work/run.sh" <<'EOF'
#!/usr/bin/env bash
set -euo pipefail
build=$1; work=$2; out=$3
cd "$work"
"$build/tslink" "$work/SITE.BDT" &
pid=$!
trap 'kill $pid 2>/dev/null || true' EXIT
sleep 4  # the splash closes after 1.5 s
main=$(xdotool search --name 'SITE.BDT--TS Coord. data file' | head -1)
xdotool windowfocus --sync "$main"
# Make RL9 (mid-road) the current row with the find box on the tool bar.
xdotool mousemove --window "$main" 338 46 click 1
xdotool type --delay 50 RL9
xdotool key Return
sleep 1
import -window "$main" "$out/screenshot-main.png"
xdotool key F11
sleep 2
plan=$(xdotool search --name '^Plan view$' | head -1)
xdotool windowmove "$plan" 600 40
sleep 1
import -window "$plan" "$out/screenshot-plan.png"
EOF
chmod +x "$work/run.sh"
# A fresh user: no remembered window size, folders or recent files.
export XDG_CONFIG_HOME="$work/config"
xvfb-run -a -s "-screen 0 1280x800x24" "$work/run.sh" "$build" "$work" "$out"
echo "wrote $out/screenshot-main.png and $out/screenshot-plan.png"

# The Chinese interface: the same job with Chinese codes (GBK bytes, as the
# instrument keeps them), a find that matches nothing and its message.
python3 - "$work/SITE.BDT" "$work/SITE-ZH.BDT" <<'EOF'
import sys
codes = {b"CP": "控制点", b"EDGE": "路边", b"BLDG": "房屋", b"TREE": "树木", b"MH": "井盖"}
out = []
for line in open(sys.argv[1], "rb").read().split(b"\r\n"):
    if len(line) > 9:
        code = line[9:18].strip()
        if code in codes:
            line = line[:9] + codes[code].encode("gbk").ljust(9, b" ") + line[18:]
    out.append(line)
open(sys.argv[2], "wb").write(b"\r\n".join(out))
EOF
cat > "$work/run-zh.sh" <<'EOF'
#!/usr/bin/env bash
set -euo pipefail
build=$1; work=$2; out=$3
cd "$work"
"$build/tslink" "$work/SITE-ZH.BDT" &
pid=$!
trap 'kill $pid 2>/dev/null || true' EXIT
sleep 4
main=$(xdotool search --name '^SITE-ZH.BDT--' | head -1)
xdotool windowfocus --sync "$main"
xdotool mousemove --window "$main" 338 46 click 1
xdotool type --delay 50 RL9
xdotool key Return
sleep 1
import -window "$main" "$out/screenshot-main-zh.png"
xdotool mousemove --window "$main" 338 46 click 1
xdotool key ctrl+a
xdotool type --delay 50 XX9
xdotool key Return
sleep 1
box=$(xdotool search --name '^提示$' | head -1)
import -window "$box" "$out/screenshot-message-zh.png"
EOF
chmod +x "$work/run-zh.sh"
# The locale is compiled into the work folder when the system lacks it
# (Qt takes the language from LC_ALL either way).
if ! locale -a 2>/dev/null | grep -qi '^zh_CN.utf8$' && command -v localedef >/dev/null; then
  localedef -i zh_CN -f UTF-8 "$work/zh_CN.UTF-8" 2>/dev/null && export LOCPATH="$work"
fi
export XDG_CONFIG_HOME="$work/config-zh"
LC_ALL=zh_CN.UTF-8 LANG=zh_CN.UTF-8 LANGUAGE=zh_CN \
  xvfb-run -a -s "-screen 0 1280x800x24" "$work/run-zh.sh" "$build" "$work" "$out"
echo "wrote $out/screenshot-main-zh.png and $out/screenshot-message-zh.png"

