#!/usr/bin/env bash
# Builds the fuzz targets (clang, libFuzzer, ASan + UBSan, no GUI, no tests) in build-fuzz
# and runs each one for the given seconds (default 60) on one core, starting from its
# seed corpus in fuzz/corpus/<target>. Prints one line per target and exits non-zero
# when any target crashed; the crashing input is left in build-fuzz/crashes/<target>/.
#
# Usage: scripts/fuzz.sh [seconds-per-target]
# NIMBRA_FUZZ_TARGETS="url_parser minisign" runs only those targets.
# NIMBRA_FUZZ_RUNS=10000000 also stops a target after that many executions, whichever of
# the two limits comes first (the long runs: scripts/fuzz.sh 3600 with 10 million runs).
# NIMBRA_FUZZ_UNIT_TIMEOUT (seconds, default 10) is how long one input may take; raise it
# for runs that share a loaded machine, where a starved input is no hang.
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-60}
dir=build-fuzz
cxx=${NIMBRA_FUZZ_CXX:-clang++-16}
cc=${NIMBRA_FUZZ_CC:-clang-16}

# -O1 with line tables and without NDEBUG, as fuzzing builds usually are: quicker to
# build, stacks still read, every assert checked.
cmake -S . -B "$dir" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O1 -gline-tables-only" \
  -DCMAKE_C_COMPILER="$cc" -DCMAKE_CXX_COMPILER="$cxx" \
  -DNIMBRA_FUZZ=ON -DNIMBRA_GUI=OFF -DNIMBRA_TESTS=OFF -DNIMBRA_SANITIZE=address,undefined >/dev/null
# The core libraries and the fuzz targets, nothing else.
cmake --build "$dir" -j "$(nproc 2>/dev/null || echo 2)" --target nimbra_fuzzers >/dev/null

targets=${NIMBRA_FUZZ_TARGETS:-$(cd fuzz && ls ./*_fuzzer.cpp | sed 's|^\./||; s|_fuzzer\.cpp$||')}
failed=0
printf '%-22s %12s %8s %8s %8s\n' target executions crashes corpus seconds
for target in $targets; do
  work="$dir/corpus/$target"       # what this run finds; the seeds stay untouched
  crashes="$dir/crashes/$target"
  log="$dir/logs/$target.log"
  rm -rf "$crashes"
  mkdir -p "$work" "$crashes" "$(dirname "$log")"
  limits=(-max_total_time="$seconds")
  if [ -n "${NIMBRA_FUZZ_RUNS:-}" ]; then limits+=(-runs="$NIMBRA_FUZZ_RUNS"); fi
  dict=()
  if [ -f "fuzz/dictionaries/$target.dict" ]; then
    case $target in
      app_data_loader | window_state_loader | update_manifest | command_arguments)
        # These read JSON: its tokens too.
        cat fuzz/dictionaries/json.dict "fuzz/dictionaries/$target.dict" > "$dir/logs/$target.dict" ;;
      *) cp "fuzz/dictionaries/$target.dict" "$dir/logs/$target.dict" ;;
    esac
    dict=(-dict="$dir/logs/$target.dict")
  fi
  start=$(date +%s)
  status=0
  UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1 ASAN_OPTIONS=detect_leaks=1 \
    "$dir/fuzz/${target}_fuzzer" "$work" "fuzz/corpus/$target" \
    "${limits[@]}" -timeout="${NIMBRA_FUZZ_UNIT_TIMEOUT:-10}" -rss_limit_mb=2048 -print_final_stats=1 \
    -artifact_prefix="$crashes/" "${dict[@]}" >"$log" 2>&1 || status=$?
  elapsed=$(( $(date +%s) - start ))
  executions=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -1)
  corpus=$(grep -o 'corp: [0-9]*' "$log" | tail -1 | grep -o '[0-9]*' || true)
  found=$(find "$crashes" -type f | wc -l)
  if [ "$status" -ne 0 ] && [ "$found" -eq 0 ]; then found=1; fi  # died without an artifact
  printf '%-22s %12s %8s %8s %8s\n' "$target" "${executions:-?}" "$found" "${corpus:-?}" "$elapsed"
  if [ "$found" -ne 0 ]; then
    failed=1
    echo "  $target crashed: see $log and $crashes/" >&2
    grep -m 5 -E 'ERROR|FUZZ_CHECK|runtime error|SUMMARY' "$log" | sed 's/^/  /' >&2 || true
  fi
done
exit "$failed"
