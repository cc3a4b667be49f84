#!/usr/bin/env bash
# Cross-compiles tslink_core and tslink-cli for Windows (x86_64) with the
# Debian mingw-w64 toolchain, so the core keeps building there. The GIS
# formats (GDAL) are left out of this build and not offered.
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/deps.sh
tslink_install_packages g++-mingw-w64-x86-64-posix cmake libcli11-dev
cmake -S . -B build-mingw -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-x86_64.cmake \
  -DCMAKE_BUILD_TYPE=Release -DTSLINK_GUI=OFF -DTSLINK_TESTS=OFF -DTSLINK_BENCH=OFF \
  -DTSLINK_GDAL=OFF >/dev/null
cmake --build build-mingw --target tslink-cli -j"$(nproc)"
file build-mingw/tslink-cli.exe
