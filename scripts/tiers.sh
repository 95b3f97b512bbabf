# Sourced by scripts/test.sh: test tiers run side by side in the background,
# each under a time limit, each with a log of its own that is printed as it
# grows (every line prefixed with the tier's name) and a summary line at the end.
#
#   tier_start NAME LIMIT_SECONDS COMMAND...   starts a tier
#   kv_wine_tiers LABEL ENV_SCRIPT BIN_DIR     starts the Windows and e2e tiers of one build
#   tier_wait_all                              waits for every tier started; sets TIER_STATUS
#   tier_summary                               prints the summary lines
#
# Logs: $TIER_LOGS/NAME.log (default $BUILD_DIR/logs).
TIER_LOGS=${TIER_LOGS:-$BUILD_DIR/logs}
TIER_STATUS=0
TIER_SUMMARY=()
TIER_NAMES=()
declare -A TIER_PID TIER_TAIL TIER_LIMIT TIER_BEGAN

tier_start() {  # name, limit in seconds, command...
  local name=$1 limit=$2; shift 2
  mkdir -p "$TIER_LOGS"
  local log="$TIER_LOGS/$name.log"
  : >"$log"
  # Into a file, not a pipe: programs a Windows test starts inherit its output
  # and may keep it open after the test program ends, so a pipe would never
  # see its end. The file is followed instead, until the tier's process ends.
  # timeout signals the whole process group it makes for the command, then
  # kills it if it is still there 30 s later.
  timeout -k 30 "$limit" "$@" >"$log" 2>&1 </dev/null &
  TIER_PID[$name]=$!
  TIER_LIMIT[$name]=$limit
  TIER_BEGAN[$name]=$(date +%s)
  tail -n +1 -f --pid="${TIER_PID[$name]}" "$log" 2>/dev/null | sed -u "s/^/[$name] /" &
  TIER_TAIL[$name]=$!
  TIER_NAMES+=("$name")
  echo "=== $name started (limit ${limit}s, log $log)"
}

declare -A TIER_OF_PID

# Records how a tier ended: its summary line, and its log's end again when it
# ran out of time.
tier_finish() {  # name, exit code
  local name=$1 rc=$2 log="$TIER_LOGS/$1.log"
  wait "${TIER_TAIL[$name]}" 2>/dev/null
  local took=$(( $(date +%s) - ${TIER_BEGAN[$name]} ))
  local line
  line=$(grep -aE '^\[  (PASSED|FAILED)  \]|tests? ran|^ *[0-9]+ FAILED TESTS?|^fuzz_[a-z_]+: |^\[  HUNG   \]|^\[ CRASHED \]' "$log" | tr '\n' ' ')
  if [ "$rc" = 124 ] || [ "$rc" = 137 ]; then
    TIER_SUMMARY+=("$name: TIMED OUT after ${TIER_LIMIT[$name]}s ${line}")
    echo "=== $name: TIMED OUT after ${TIER_LIMIT[$name]}s; the end of its log:"
    tail -n 40 "$log"
    TIER_STATUS=1
  else
    TIER_SUMMARY+=("$name: ${line:-no summary} (exit $rc, ${took}s)")
    [ "$rc" = 0 ] || TIER_STATUS=1
  fi
  echo "=== $name finished (exit $rc, ${took}s)"
}

# Waits for the tiers in the order they end.
tier_wait_all() {
  local name pid rc
  TIER_OF_PID=()
  for name in "${TIER_NAMES[@]}"; do TIER_OF_PID[${TIER_PID[$name]}]=$name; done
  while [ ${#TIER_OF_PID[@]} -gt 0 ]; do
    pid=""
    wait -n -p pid "${!TIER_OF_PID[@]}"; rc=$?
    [ -n "$pid" ] || continue
    name=${TIER_OF_PID[$pid]}
    unset "TIER_OF_PID[$pid]"
    tier_finish "$name" "$rc"
  done
  TIER_NAMES=()
}

tier_summary() { printf '%s\n' "${TIER_SUMMARY[@]}"; }

# The Windows tests and the end-to-end tests of one build, each in Wine
# sessions of its own (scripts/wine-session.sh): ENV_SCRIPT sets up that
# build's Wine, BIN_DIR holds its test programs and tools. The e2e tests are
# split into KV_E2E_SHARDS parts (GoogleTest's own sharding), each in a
# prefix and display of its own, all side by side.
kv_wine_tiers() {  # label, env script, bin folder
  local label=$1 env=$2 bin=$3
  local session="$ROOT/scripts/wine-session.sh"
  local shards=${KV_E2E_SHARDS:-4}
  tier_start "$label-windows" "${KV_WINDOWS_LIMIT:-1200}" bash "$session" --env "$env" "$bin" kvtests_win.exe
  local i
  for ((i = 0; i < shards; i++)); do
    GTEST_TOTAL_SHARDS=$shards GTEST_SHARD_INDEX=$i \
      tier_start "$label-e2e-$((i + 1))of$shards" "${KV_E2E_LIMIT:-1500}" \
      bash "$session" --env "$env" "$bin" kvtests_e2e.exe
  done
}
