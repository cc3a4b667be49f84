#!/usr/bin/env bash
# Builds tslink with its tests (Release, in build/) and runs them headless.
set -euo pipefail
cd "$(dirname "$0")"
source scripts/deps.sh
tslink_install_packages "${TSLINK_BUILD_PACKAGES[@]}" "${TSLINK_TEST_PACKAGES[@]}"
export QT_QPA_PLATFORM=offscreen
cmake -S . -B build -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build build -j"$(nproc)"
cd build
ctest --output-on-failure -j"$(nproc)" --timeout 600
