#!/usr/bin/env bash
# Builds tslink with its tests and runs them headless:
#   1. Release build in build/, all tests;
#   2. AddressSanitizer + UndefinedBehaviorSanitizer build in build-asan/, all
#      tests again (any sanitizer report fails the run);
#   3. under CI (CI=true) or with TSLINK_FUZZ_SECONDS set: every libFuzzer
#      target for a short time, the Debian package install check and the
#      Windows build of tslink-cli (the zip) tested under Wine
#      (scripts/wine-test.sh).
# Set TSLINK_QUICK=1 to run step 1 only.
set -euo pipefail
cd "$(dirname "$0")"
source scripts/deps.sh
tslink_install_packages "${TSLINK_BUILD_PACKAGES[@]}" "${TSLINK_TEST_PACKAGES[@]}"
export QT_QPA_PLATFORM=offscreen
jobs="$(nproc)"

echo "== Release build and tests"
cmake -S . -B build -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build build -j"$jobs"
(cd build && ctest --output-on-failure -j"$jobs" --timeout 600)

[ "${TSLINK_QUICK:-0}" = "1" ] && exit 0

echo "== Sanitizer build (ASan + UBSan) and tests"
cmake -S . -B build-asan -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTSLINK_SANITIZE=ON -DTSLINK_BENCH=OFF >/dev/null
cmake --build build-asan -j"$jobs"
export ASAN_OPTIONS="detect_leaks=1:abort_on_error=1:strict_string_checks=1:detect_stack_use_after_return=1"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
export LSAN_OPTIONS="suppressions=$PWD/scripts/lsan.supp:print_suppressions=0"
(cd build-asan && ctest --output-on-failure -j"$jobs" --timeout 900)

if [ "${CI:-}" = "true" ] || [ -n "${TSLINK_FUZZ_SECONDS:-}" ]; then
  echo "== Short fuzzing"
  unset ASAN_OPTIONS UBSAN_OPTIONS LSAN_OPTIONS
  scripts/fuzz.sh "${TSLINK_FUZZ_SECONDS:-20}"
  echo "== Debian package"
  scripts/deb-check.sh
  echo "== Windows build of tslink-cli, tested under Wine"
  scripts/wine-test.sh
fi
