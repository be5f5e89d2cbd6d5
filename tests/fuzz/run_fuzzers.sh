#!/usr/bin/env bash
# Runs each reader's libFuzzer harness for MINUTES minutes (default 5) and keeps what it finds:
# any input that made a harness fail (crash-*, leak-*, timeout-*, oom-*) is copied into
# tests/fuzz/corpus/NAME, so the corpus replay of ./test fails on it until the reader is mended.
# The inputs that reach new code stay in build/fuzz/corpus/NAME, where the next run goes on from
# them; with VBM_FUZZ_MERGE=1 the few of them that add coverage are merged into the repository's
# corpus as well.
#
#   tests/fuzz/run_fuzzers.sh [MINUTES] [HARNESS...]     e.g.  tests/fuzz/run_fuzzers.sh 3 fen settings
#
# Builds in build/fuzz with clang and -DVBM_FUZZ=ON. Prints the executions of each harness.
set -euo pipefail
cd "$(dirname "$0")/../.."

minutes="${1:-5}"
shift || true
harnesses=("$@")
if [ ${#harnesses[@]} -eq 0 ]; then
  harnesses=($(sed -n 's/^set(VBM_FUZZ_HARNESSES \(.*\))$/\1/p' tests/fuzz/CMakeLists.txt))
fi

CXX="${CXX:-clang++}" cmake -S . -B build/fuzz -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVBM_FUZZ=ON \
  -DVBM_BUILD_GUI=OFF -DVBM_BUILD_BENCH=OFF >/dev/null
cmake --build build/fuzz -j2 --target "${harnesses[@]/%/_fuzzer}" >/dev/null

work="build/fuzz/runs"
mkdir -p "$work"
summary=()
status=0
for name in "${harnesses[@]}"; do
  corpus="tests/fuzz/corpus/$name"
  kept="build/fuzz/corpus/$name"
  run="$work/$name"
  rm -rf "$run"
  mkdir -p "$run/findings" "$kept"
  cp "$corpus"/* "$kept/" 2>/dev/null || true
  echo "== $name: $minutes minute(s)"
  set +e
  "build/fuzz/tests/fuzz/${name}_fuzzer" "$kept" -max_total_time=$((minutes * 60)) \
    -artifact_prefix="$run/findings/" -print_final_stats=1 -max_len=65536 >"$run/log" 2>&1
  code=$?
  set -e
  execs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$run/log" | tail -1)
  if [ "${VBM_FUZZ_MERGE:-0}" = 1 ]; then
    # Only inputs that add coverage to what the repository's corpus already reaches are added.
    "build/fuzz/tests/fuzz/${name}_fuzzer" -merge=1 "$corpus" "$kept" >"$run/merge.log" 2>&1 || true
  fi
  found=0
  for finding in "$run/findings"/*; do
    [ -e "$finding" ] || continue
    cp "$finding" "$corpus/finding-$(basename "$finding")"
    found=$((found + 1))
  done
  if [ "$code" -ne 0 ] || [ "$found" -gt 0 ]; then
    status=1
    echo "   FAILED (exit $code, $found finding(s) added to $corpus); see $run/log"
  fi
  summary+=("$(printf '%-14s %12s executions  %s finding(s)' "$name" "${execs:-?}" "$found")")
done
echo
printf '%s\n' "${summary[@]}"
exit $status
