# Sourced by scripts/test.sh: test tiers run side by side in the background,
# each under a time limit, each with a log of its own that is printed as it
# grows (every line prefixed with the tier's name) and a summary line at the end.
#
#   tier_start NAME LIMIT_SECONDS COMMAND...   starts a tier (passed = exit code 0)
#   tier_start_gtest NAME LIMIT COMMAND...     a tier that runs one GoogleTest program: passed
#                                              also needs at least one test run, and the
#                                              program's own closing lines
#   kv_wine_tiers LABEL ENV_SCRIPT BIN_DIR [zones]
#                                              starts the Windows (with "zones" the zone runs
#                                              with them) and e2e tiers of one build
#   tier_wait_all                              waits for every tier started; sets TIER_STATUS
#   kv_e2e_check LABEL                         after tier_wait_all: every e2e test of the
#                                              build ran exactly once over the shards
#   tier_summary                               prints the summary lines
#   kv_wants NAME                              whether KV_TIERS (empty: all) asks for tier NAME
#   run_step [--terminal] NAME LIMIT COMMAND... a step before the tiers (set-up, builds): in
#                                              the foreground under a time limit; exits the
#                                              script with the end of its log when it fails
#
# Logs: $TIER_LOGS/NAME.log (default $BUILD_DIR/logs).
TIER_LOGS=${TIER_LOGS:-$BUILD_DIR/logs}
TIER_STATUS=0
TIER_SUMMARY=()
TIER_NAMES=()
declare -A TIER_PID TIER_TAIL TIER_LIMIT TIER_BEGAN TIER_GTEST TIER_NO_SKIP
declare -A E2E_SHARDS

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

tier_start_gtest() {  # name, limit in seconds, command...
  TIER_GTEST[$1]=1
  tier_start "$@"
}

# The closing lines of the GoogleTest program a log is from: from its last
# "N tests from M test suites ran." on. Child copies a test starts (the DPI
# runs) write into the same log earlier, each with closing lines of its own.
gtest_closing() {  # log
  tr -d '\r' <"$1" | awk '
    /^\[==========\] [0-9]+ tests? from [0-9]+ test suites? ran\./ { block = $0; next }
    block != "" && (/^\[  (PASSED|FAILED|SKIPPED) +\] [0-9]+ tests?[,.]/ || /^ *[0-9]+ FAILED TESTS?/) { block = block " " $0 }
    END { print block }'
}

# Why a GoogleTest tier's log does not show a run of its own with tests in it
# ("" when it does): the first "Running N tests" is the program's own (its
# children start later), its closing lines must name the same N, and at least
# one of them must have passed rather than skipped itself.
gtest_shortfall() {  # log
  local log=$1 opened closed
  opened=$(tr -d '\r' <"$log" | grep -aEom1 '^\[==========\] Running [0-9]+ tests?' | grep -Eo '[0-9]+')
  closed=$(gtest_closing "$log" | grep -Eo '^\[==========\] [0-9]+' | grep -Eo '[0-9]+')
  if [ -z "$opened" ]; then echo "the test program never started its tests"
  elif [ "$opened" = 0 ]; then echo "RAN NO TEST (a filter or shard that selects nothing)"
  elif [ "$closed" != "$opened" ]; then echo "the test program's own closing lines are missing"
  elif gtest_closing "$log" | grep -E '\[  PASSED  \] 0 tests' | grep -qv 'FAILED'; then
    echo "PASSED NO TEST (each test it ran skipped itself)"
  fi
}

# A sanitizer's report anywhere in a log (the native tier).
sanitizer_reports() {  # log
  grep -acE '^==[0-9]+==ERROR: (Address|Leak|Memory|Thread)Sanitizer|: runtime error: |^SUMMARY: (Address|Leak|UndefinedBehavior)Sanitizer' "$1"
}

# Records how a tier ended: its summary line, and its log's end again when it
# ran out of time.
tier_finish() {  # name, exit code
  local name=$1 rc=$2 log="$TIER_LOGS/$1.log"
  wait "${TIER_TAIL[$name]}" 2>/dev/null
  local took=$(( $(date +%s) - ${TIER_BEGAN[$name]} ))
  local line why=""
  if [ -n "${TIER_GTEST[$name]:-}" ]; then
    why=$(gtest_shortfall "$log")
    # Closing lines that are not the program's own are a child's: not shown.
    case $why in ""|RAN*|PASSED*) line=$(gtest_closing "$log") ;; *) line="" ;; esac
    line+=$(tr -d '\r' <"$log" | grep -aE '^\[  HUNG   \]|^\[ CRASHED \]' | tr '\n' ' ')
    # A tier that exists for one suite only (the zone runs) has checked nothing
    # when that suite skipped itself.
    if [ -n "${TIER_NO_SKIP[$name]:-}" ] && grep -qE '\[  SKIPPED \] [0-9]+ test' <<<"$line"; then
      why="${why:+$why; }a test skipped itself"
    fi
    local reports
    reports=$(sanitizer_reports "$log")
    [ "${reports:-0}" = 0 ] || why="${why:+$why; }$reports sanitizer report(s) in the log"
  else
    line=$(grep -aE '^fuzz_[a-z_]+: ' "$log" | tr '\n' ' ')
  fi
  if [ "$rc" = 124 ] || [ "$rc" = 137 ]; then
    TIER_SUMMARY+=("$name: TIMED OUT after ${TIER_LIMIT[$name]}s ${line}")
    echo "=== $name: TIMED OUT after ${TIER_LIMIT[$name]}s; the end of its log:"
    tail -n 40 "$log"
    TIER_STATUS=1
  else
    TIER_SUMMARY+=("$name: ${line:-no summary} (exit $rc, ${took}s)${why:+ FAILED: $why}")
    [ "$rc" = 0 ] && [ -z "$why" ] || TIER_STATUS=1
  fi
  echo "=== $name finished (exit $rc, ${took}s)${why:+: $why}"
}

# Waits for the tiers in the order they end.
tier_wait_all() {
  local name pid rc
  TIER_OF_PID=()
  for name in "${TIER_NAMES[@]}"; do TIER_OF_PID[${TIER_PID[$name]}]=$name; done
  while [ ${#TIER_OF_PID[@]} -gt 0 ]; do
    pid=""
    wait -n -p pid "${!TIER_OF_PID[@]}"; rc=$?
    if [ -z "$pid" ]; then
      # A wait that names no process (127: none of them is a child any more)
      # would come back the same way for ever: each tier left is asked on its
      # own, and one whose status is gone counts as failed.
      for pid in "${!TIER_OF_PID[@]}"; do
        wait "$pid"; rc=$?
        tier_finish "${TIER_OF_PID[$pid]}" "$rc"
      done
      TIER_OF_PID=()
      break
    fi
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
kv_wine_tiers() {  # label, env script, bin folder[, zones]
  local label=$1 env=$2 bin=$3 zones=${4:-}
  local session="$ROOT/scripts/wine-session.sh"
  local shards=${KV_E2E_SHARDS:-4}
  kv_wants "$label-windows" &&
  tier_start_gtest "$label-windows" "${KV_WINDOWS_LIMIT:-1200}" bash "$session" --env "$env" "$bin" kvtests_win.exe
  # The pause until the next 08:00 in zones other than UTC, each in a session
  # of its own: Wine takes a process's zone from TZ of the Linux process that
  # starts it (tests/win/alert_clock_zone_test.cpp). The suite skips itself
  # without KV_TEST_ZONE: here a skip fails the tier. Only for a build given
  # "zones": the conversion is the system's call, the same in both builds,
  # and each session boots a prefix of its own, which under emulation loads
  # the machine beside the build's other tiers.
  local zone
  if [ "$zones" = zones ] && kv_wants "$label-windows"; then
    for zone in "CET-1CEST,M3.5.0,M10.5.0/3" "EST5EDT,M3.2.0,M11.1.0"; do
      TIER_NO_SKIP[$label-windows-${zone%%[-0-9]*}]=1
      TZ=$zone KV_TEST_ZONE=$zone \
        tier_start_gtest "$label-windows-${zone%%[-0-9]*}" "${KV_ZONE_LIMIT:-600}" \
        bash "$session" --env "$env" "$bin" kvtests_win.exe --gtest_filter='AlertClockInZone.*'
    done
  fi
  # The first shard also lists every e2e test, for kv_e2e_check.
  kv_wants "$label-e2e" || return 0
  local list=(--list "$TIER_LOGS/$label-e2e.list")
  mkdir -p "$TIER_LOGS"
  : >"$TIER_LOGS/$label-e2e.list"
  local i
  E2E_SHARDS[$label]=""
  for ((i = 0; i < shards; i++)); do
    GTEST_TOTAL_SHARDS=$shards GTEST_SHARD_INDEX=$i \
      tier_start_gtest "$label-e2e-$((i + 1))of$shards" "${KV_E2E_LIMIT:-1500}" \
      bash "$session" --env "$env" "${list[@]}" "$bin" kvtests_e2e.exe
    E2E_SHARDS[$label]+=" $label-e2e-$((i + 1))of$shards"
    list=()
  done
}

# Full names (Suite.Test) from GoogleTest's --gtest_list_tests output, without
# the disabled ones.
gtest_listed_names() {  # list file
  tr -d '\r' <"$1" | awk '
    /^[^ ]/ { suite = $1; sub(/\.$/, "", suite); next }
    /^  [^ ]/ { print suite "." $1 }' | grep -v -e '^DISABLED_' -e '\.DISABLED_'
}

# Every e2e test listed ran exactly once over the shards of one build: a shard
# count larger than the number of tests, a filter or a shard index left over,
# or a shard that stopped early all show here.
kv_e2e_check() {  # label
  local label=$1 name listed ran missing twice extra
  [ -n "${E2E_SHARDS[$label]+set}" ] || return 0
  listed=$(gtest_listed_names "$TIER_LOGS/$label-e2e.list" | sort)
  ran=$(for name in ${E2E_SHARDS[$label]}; do
          tr -d '\r' <"$TIER_LOGS/$name.log" | sed -n 's/^\[ RUN      \] \([^ ]*\).*/\1/p'
        done | sort)
  if [ -z "$listed" ]; then
    TIER_SUMMARY+=("$label-e2e: FAILED: the e2e tests could not be listed ($TIER_LOGS/$label-e2e.list)")
    TIER_STATUS=1
    return
  fi
  missing=$(comm -23 <(echo "$listed") <(echo "$ran" | uniq))
  twice=$(echo "$ran" | uniq -d)
  extra=$(comm -13 <(echo "$listed") <(echo "$ran" | uniq))
  if [ -z "$missing$twice$extra" ]; then
    TIER_SUMMARY+=("$label-e2e: all $(echo "$listed" | wc -l) tests ran exactly once over the shards")
  else
    TIER_SUMMARY+=("$label-e2e: FAILED: over the shards $(grep -c . <<<"$missing") listed test(s) never ran, $(grep -c . <<<"$twice") ran more than once, $(grep -c . <<<"$extra") ran unlisted; e.g. $(echo $missing $twice $extra | cut -c1-300)")
    TIER_STATUS=1
  fi
}

# Whether a tier (or a build: native, win64, win32) is asked for: KV_TIERS
# empty asks for all; "win64" asks for win64-windows and win64-e2e too.
kv_wants() {  # name
  [ -z "${KV_TIERS:-}" ] && return 0
  local w
  for w in $KV_TIERS; do
    [ "$1" = "$w" ] || [ "${1%%-*}" = "$w" ] || [ "$w" = "${1}-${w#*-}" ] && return 0
  done
  return 1
}

# A step before the tiers (set-up, a build): run under a time limit with its
# log followed as it grows; on failure the end of the log and the script ends.
run_step() {  # [--terminal] name, limit in seconds, command...
  # --terminal: the command keeps the terminal (sudo may ask for a password
  # there); on expiry only the command itself is signalled.
  local terminal=""
  if [ "$1" = --terminal ]; then terminal=1; shift; fi
  local name=$1 limit=$2; shift 2
  mkdir -p "$TIER_LOGS"
  local log="$TIER_LOGS/$name.log" pid tailer rc
  : >"$log"
  echo "=== $name (limit ${limit}s, log $log)"
  if [ -n "$terminal" ]; then
    timeout --foreground -k 30 "$limit" "$@" 2>&1 | tee "$log"
    rc=${PIPESTATUS[0]}
  else
    timeout -k 30 "$limit" "$@" >"$log" 2>&1 </dev/null &
    pid=$!
    tail -n +1 -f --pid="$pid" "$log" 2>/dev/null | sed -u "s/^/[$name] /" &
    tailer=$!
    trap 'kill "$pid" 2>/dev/null; wait; exit 130' INT TERM HUP
    wait "$pid"; rc=$?
    wait "$tailer" 2>/dev/null
    trap - INT TERM HUP
  fi
  [ "$rc" = 0 ] && return 0
  if [ "$rc" = 124 ] || [ "$rc" = 137 ]; then
    echo "=== $name: TIMED OUT after ${limit}s; the end of its log:"
  else
    echo "=== $name FAILED (exit $rc); the end of its log:"
  fi
  tail -n 40 "$log"
  exit 1
}
