#!/usr/bin/env bash
# Builds the libFuzzer targets with clang (build-fuzz/) and runs each one.
#   scripts/fuzz.sh [SECONDS_PER_TARGET] [TARGET_NAME_PATTERN]
# Seeds come from fuzz/corpus/<target>/; what a run finds accumulates in
# build-fuzz/corpus/<target>/. A target's own libFuzzer flags, one a line,
# are in fuzz/<target>.options when it has any (fuzz_raw, fuzz_link: -max_len).
# Any crash, leak or sanitizer report fails the run; the reproducer is left
# in build-fuzz/findings/. Every target runs in memory: no files, no pauses.
set -euo pipefail
cd "$(dirname "$0")/.."
seconds="${1:-30}"
pattern="${2:-}"
export ASAN_OPTIONS="${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=1}"
export UBSAN_OPTIONS="${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}"

CXX=clang++ CC=clang cmake -S . -B build-fuzz -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DTSLINK_FUZZ=ON -DTSLINK_GUI=OFF -DTSLINK_TESTS=OFF -DTSLINK_BENCH=OFF >/dev/null
cmake --build build-fuzz -j"$(nproc)"

mkdir -p build-fuzz/findings build-fuzz/corpus
status=0
summary=()
for exe in build-fuzz/fuzz/fuzz_*; do
  [ -x "$exe" ] || continue
  name=$(basename "$exe")
  if [ -n "$pattern" ] && [[ "$name" != *$pattern* ]]; then continue; fi
  work="build-fuzz/corpus/$name"
  mkdir -p "$work"
  seeds=()
  if [ -d "fuzz/corpus/$name" ]; then seeds+=("fuzz/corpus/$name"); fi
  options=()
  if [ -f "fuzz/$name.options" ]; then
    while read -r flag; do
      case "$flag" in ''|'#'*) ;; *) options+=("$flag") ;; esac
    done < "fuzz/$name.options"
  fi
  log="build-fuzz/$name.log"
  echo "== $name (${seconds}s)"
  if "$exe" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 \
       -artifact_prefix="build-fuzz/findings/$name-" -print_final_stats=1 \
       "${options[@]}" "$work" "${seeds[@]}" >"$log" 2>&1; then
    runs=$(grep -E '^stat::number_of_executed_units' "$log" | awk '{print $2}')
    rate=$(grep -E '^stat::average_exec_per_sec' "$log" | awk '{print $2}')
    summary+=("$name: ${runs:-?} executions (${rate:-?}/s), no finding")
  else
    status=1
    summary+=("$name: FINDING (see $log)")
    tail -n 40 "$log"
  fi
done
printf '%s\n' "${summary[@]}"
exit $status
