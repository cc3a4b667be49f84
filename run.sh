#!/usr/bin/env bash
# Builds tslink (Release, in build/) and starts it. Usage: ./run.sh [JOB.BDT]
set -euo pipefail
cd "$(dirname "$0")"
source scripts/deps.sh
tslink_install_packages "${TSLINK_BUILD_PACKAGES[@]}" googletest libgtest-dev libgmock-dev
cmake -S . -B build -DCMAKE_BUILD_TYPE=Release -DTSLINK_BENCH=OFF >/dev/null
cmake --build build --target tslink tslink-cli -j"$(nproc)"
exec ./build/tslink "$@"
