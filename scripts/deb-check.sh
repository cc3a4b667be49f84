#!/usr/bin/env bash
# Builds the Debian package from the Release build in build/, checks it with
# lintian (any error or warning fails; packaging/README.md says what lintian
# reports), installs it with apt, checks that the installed programs run
# (tslink-cli --version, tslink --version without a display, tslink opening
# a job under a virtual X server) and removes it again.
set -euo pipefail
cd "$(dirname "$0")/.."
rm -f build/tslink_*.deb
(cd build && cpack -G DEB >/dev/null)
deb=$(ls build/tslink_*.deb)

echo "lintian $deb"
# Every tag is shown (informational and pedantic ones too); only errors and
# warnings fail. lintian's note that it runs as root (CI does) is no finding.
rc=0
tags=$(lintian --fail-on error,warning --display-info --pedantic "$deb" 2>&1) || rc=$?
printf '%s\n' "$tags" | grep -v '^running with root privileges' || true
[ "$rc" -eq 0 ] || { echo "lintian found errors or warnings (status $rc)" >&2; exit 1; }

sudo=""
[ "$(id -u)" -ne 0 ] && sudo="sudo"
work=$(mktemp -d)
cleanup() {
  DEBIAN_FRONTEND=noninteractive $sudo apt-get remove -y -qq tslink >/dev/null 2>&1 || true
  rm -rf "$work"
}
trap cleanup EXIT
DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq "./$deb" >/dev/null

/usr/bin/tslink-cli --version
# --version needs no display: no X server, no Qt platform chosen.
env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM timeout 30 /usr/bin/tslink --version
/usr/bin/tslink-sim --version
for page in tslink tslink-cli tslink-sim; do
  [ -f "/usr/share/man/man1/$page.1.gz" ] || { echo "no man page $page(1)" >&2; exit 1; }
done
grep -q 'application/x-tslink-job' /usr/share/mime/packages/tslink.xml
printf 'P1                1000.000    2000.000    30.000      \r\n' > "$work/demo.BDT"
# The GIS formats come from a module the installed programs load from
# /usr/libexec/tslink: an export through it, read back by Python's json.
/usr/bin/tslink-cli export -f geojson --crs EPSG:32633 "$work/demo.BDT" -o "$work/demo.geojson"
python3 -c 'import json,sys; f=json.load(open(sys.argv[1]))["features"]; assert len(f)==1 and f[0]["geometry"]["coordinates"]==[2000.0,1000.0,30.0], f' "$work/demo.geojson"
echo "installed tslink-cli wrote a GeoJSON through the GIS module"
# A GIS import runs GDAL in the reader process installed beside the module.
[ -x /usr/libexec/tslink/tslink-gis-reader ] || { echo "no /usr/libexec/tslink/tslink-gis-reader" >&2; exit 1; }
/usr/bin/tslink-cli import -f gis "$work/demo.geojson" -o "$work/back.BDT"
cmp "$work/demo.BDT" "$work/back.BDT"
echo "installed tslink-cli read the GeoJSON back through tslink-gis-reader"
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

DEBIAN_FRONTEND=noninteractive $sudo apt-get remove -y -qq tslink >/dev/null
if [ -e /usr/bin/tslink-cli ] || dpkg-query -W -f='${Status}' tslink 2>/dev/null | grep -q 'install ok installed'; then
  echo "tslink is still installed after apt-get remove" >&2
  exit 1
fi
echo "deb-check: passed (lintian clean, installed, programs run, removed)"
