#!/usr/bin/env bash
# Cross-compiles tslink-cli for Windows (x86_64) with the Debian mingw-w64
# toolchain and packs it for Windows users:
#   build-mingw/tslink-cli-<version>-windows-x64.zip
# holding tslink-cli.exe (its C++ runtime linked in, so it needs no DLL
# beside it), README.txt and LICENSE.txt, with Windows line ends. The GIS
# formats (GDAL) are left out of this build and not offered.
# Set TSLINK_WINDOWS_TESTS=ON to build the core's unit tests for Windows too
# (GoogleTest from Debian's googletest sources).
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/deps.sh
tslink_install_packages g++-mingw-w64-x86-64-posix cmake libcli11-dev
launcher=()
if command -v ccache >/dev/null; then launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache); fi
tests="${TSLINK_WINDOWS_TESTS:-OFF}"
targets=(tslink-cli)
if [ "$tests" = "ON" ]; then
  tslink_install_packages googletest
  targets+=(tslink_core_tests hold_file)
fi
cmake -S . -B build-mingw -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-x86_64.cmake "${launcher[@]}" \
  -DCMAKE_BUILD_TYPE=Release -DTSLINK_GUI=OFF -DTSLINK_TESTS="$tests" -DTSLINK_BENCH=OFF \
  -DTSLINK_GDAL=OFF >/dev/null
cmake --build build-mingw --target "${targets[@]}" -j"$(nproc)"

version="$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' build-mingw/CMakeCache.txt)"
name="tslink-cli-$version-windows-x64"
stage="build-mingw/$name"
rm -rf "$stage" "build-mingw/$name.zip"
mkdir -p "$stage"
x86_64-w64-mingw32-strip -o "$stage/tslink-cli.exe" build-mingw/tslink-cli.exe
sed 's/$/\r/' packaging/windows/README.txt >"$stage/README.txt"
sed 's/$/\r/' packaging/copyright >"$stage/LICENSE.txt"
# A program that needs a DLL Windows does not have stops before main().
if x86_64-w64-mingw32-objdump -p "$stage/tslink-cli.exe" | grep 'DLL Name' |
  grep -viE 'DLL Name: (kernel32|msvcrt|advapi32|shell32|user32|ws2_32)\.dll$'; then
  echo "cross-windows.sh: tslink-cli.exe needs the DLLs above" >&2
  exit 1
fi
(cd "$stage" && cmake -E tar cf "../$name.zip" --format=zip tslink-cli.exe README.txt LICENSE.txt)
rm -rf "$stage"
echo "build-mingw/$name.zip"
