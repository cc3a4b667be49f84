#!/usr/bin/env bash
# The Windows build of tslink-cli under Wine: builds the zip
# (scripts/cross-windows.sh) and the Linux tslink-cli and tslink-sim, makes a
# fresh Wine prefix in a temporary folder and runs the tests of
# tests/windows against them, after the core's unit tests built for
# Windows. Run by test.sh under CI.
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/deps.sh
tslink_install_packages "${TSLINK_WINDOWS_PACKAGES[@]}"
start=$(date +%s)
TSLINK_WINDOWS_TESTS=ON scripts/cross-windows.sh
cmake -S . -B build -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build build --target tslink-cli tslink-sim -j"$(nproc)"

wine="$(command -v wine64 || command -v wine || true)"
[ -z "$wine" ] && [ -x /usr/lib/wine/wine64 ] && wine=/usr/lib/wine/wine64
if [ -z "$wine" ]; then
  echo "wine-test.sh: no Wine loader (Debian package wine64)" >&2
  exit 1
fi
prefix="$(mktemp -d /tmp/tslink-wineprefix.XXXXXX)"
cleanup() {
  WINEPREFIX="$prefix" "${server:-wineserver}" -k 2>/dev/null || true
  rm -rf "$prefix"
}
trap cleanup EXIT
export WINE="$wine" WINEPREFIX="$prefix" WINEDEBUG=-all
# A fresh prefix: nothing installed but what Wine itself brings. Its
# server stays up between the programs run (each would start it anew).
server="$(dirname "$wine")/wineserver"
[ -x "$server" ] || server=wineserver
"$server" -p >/dev/null 2>&1
built=$(date +%s)
"$wine" wineboot --init >/dev/null 2>&1
version="$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' build-mingw/CMakeCache.txt)"
export TSLINK_WINDOWS_ZIP="$PWD/build-mingw/tslink-cli-$version-windows-x64.zip"
export TSLINK_CLI="$PWD/build/tslink-cli" TSLINK_SIM="$PWD/build/tslink-sim" TSLINK_DATA="$PWD/tests/data"
# The core's unit tests built for Windows (tests/windows/WindowsTests.cmake).
"$wine" build-mingw/tslink_core_tests.exe --gtest_brief=1
python3 tests/windows/wine_cli_test.py
echo "wine-test.sh: $(($(date +%s) - start)) s (builds $((built - start)) s, tests under Wine $(($(date +%s) - built)) s)"
