#!/usr/bin/env bash
# Builds the Debian package from build/, installs it with apt and checks that
# the installed programs run: tslink-cli --version and tslink opening a job
# offscreen.
set -euo pipefail
cd "$(dirname "$0")/.."
(cd build && cpack -G DEB >/dev/null)
deb=$(ls -t build/tslink_*.deb | head -n 1)
sudo=""
[ "$(id -u)" -ne 0 ] && sudo="sudo"
DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq "./$deb" >/dev/null
/usr/bin/tslink-cli --version
grep -q 'application/x-tslink-job' /usr/share/mime/packages/tslink.xml
work=$(mktemp -d)
printf 'P1                1000.000    2000.000    30.000      \r\n' > "$work/demo.BDT"
# Start the installed program on the job under a virtual X server and wait
# for the main window to show the job's caption.
cat > "$work/check.sh" <<'CHECK'
#!/usr/bin/env bash
# A real X window this time, whatever the test run chose.
QT_QPA_PLATFORM=xcb /usr/bin/tslink "$1" &
pid=$!
for _ in $(seq 1 60); do
  if xdotool search --name "demo.BDT--TS Coord. data file" >/dev/null 2>&1; then
    kill "$pid"; wait "$pid" 2>/dev/null || true
    exit 0
  fi
  sleep 0.5
done
kill "$pid" 2>/dev/null || true
exit 1
CHECK
chmod +x "$work/check.sh"
if timeout 120 xvfb-run -a "$work/check.sh" "$work/demo.BDT"; then
  echo "installed tslink opened demo.BDT"
else
  echo "installed tslink did not show demo.BDT" >&2
  exit 1
fi
rm -rf "$work"
echo "deb-check: 1 passed, 0 failed"
