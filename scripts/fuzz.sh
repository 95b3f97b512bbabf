#!/usr/bin/env bash
# Builds the libFuzzer targets of fuzz/ with clang and runs each for a bounded
# time: first its kept regression inputs, then fresh fuzzing from its seed
# corpus. Fails on any crash, leak, timeout or broken property.
#   scripts/fuzz.sh                      about a minute in all (FUZZ_SECONDS=7 each)
#   FUZZ_SECONDS=600 scripts/fuzz.sh     the longer run
#   scripts/fuzz.sh fuzz_branding ...    only the named targets
# New inputs found while fuzzing go to $BUILD_DIR/fuzz/corpus/<target>, kept
# between runs so that each run extends the search instead of starting again
# from the seeds; never into fuzz/corpus. A crashing input is left in $BUILD_DIR/fuzz/findings/ to be kept under
# fuzz/regressions/<target>/ once fixed.
set -uo pipefail
ROOT=$(cd "$(dirname "$0")/.." && pwd)
B=${BUILD_DIR:-$ROOT/build}/fuzz
SECONDS_EACH=${FUZZ_SECONDS:-7}
jobs=${JOBS:-2}

if [ ! -f "$B/build.ninja" ]; then
  CC=clang CXX=clang++ cmake -S "$ROOT/fuzz" -B "$B" -G Ninja \
    -DKV_THIRD_PARTY="$ROOT/build/third_party" >/dev/null || { echo "fuzz: configure failed"; exit 1; }
fi
cmake --build "$B" -j "$jobs" || { echo "fuzz: build failed"; exit 1; }

targets=("$@")
if [ ${#targets[@]} -eq 0 ]; then
  targets=($(cd "$ROOT/fuzz" && ls fuzz_*.cpp | sed 's/\.cpp$//'))
fi
[ ${#targets[@]} -gt 0 ] || { echo "fuzz: no target to run"; exit 1; }

# The loader reads .\conf and may write KVTray_Debug.txt in the current folder:
# run in a folder of our own (the targets also move to their own scratch folder).
work=$(mktemp -d "${TMPDIR:-/tmp}/kvfuzz-run.XXXXXX")
trap 'rm -rf "$work"' EXIT
cd "$work"
# A target that crashes leaves its scratch folder behind: keep those in here too.
export TMPDIR="$work"
findings="$B/findings"
mkdir -p "$findings"

# Leaks count as failures; a fuzzer's report goes to its log.
export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=0}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
common=(-timeout=5 -rss_limit_mb=2048 -detect_leaks=1)

status=0
summary=()
for t in "${targets[@]}"; do
  exe="$B/$t"
  [ -x "$exe" ] || { summary+=("$t: not built"); status=1; continue; }
  log="$B/$t.log"
  : >"$log"

  # Every input that ever broke this target, replayed once each.
  regressions=("$ROOT/fuzz/regressions/$t"/*)
  if [ -e "${regressions[0]}" ]; then
    if ! "$exe" "${common[@]}" "${regressions[@]}" >>"$log" 2>&1; then
      summary+=("$t: a regression input fails again (see $log)"); status=1
      continue
    fi
  fi

  grown="$B/corpus/$t"
  mkdir -p "$grown"
  before=$(ls "$grown" | wc -l)
  start=$(date +%s)
  "$exe" "${common[@]}" -max_total_time="$SECONDS_EACH" -artifact_prefix="$findings/$t-" \
    "$grown" "$ROOT/fuzz/corpus/$t" >>"$log" 2>&1
  rc=$?
  took=$(( $(date +%s) - start ))
  runs=$(grep -Eo 'Done [0-9]+ runs' "$log" | tail -1 | grep -Eo '[0-9]+')
  if [ $rc = 0 ]; then
    summary+=("$t: ok, ${runs:-?} runs in ${took}s, kept corpus $before -> $(ls "$grown" | wc -l) inputs")
  else
    what=$(grep -Eo 'ERROR: (libFuzzer|AddressSanitizer|LeakSanitizer): [a-z -]+|runtime error|property does not hold' "$log" | head -1)
    summary+=("$t: FAILED (${what:-exit $rc}); input in $findings, log $log")
    status=1
  fi
done

echo "=== fuzz summary"
printf '%s\n' "${summary[@]}"
exit $status
