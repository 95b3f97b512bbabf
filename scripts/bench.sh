#!/usr/bin/env bash
# Benchmarks (figures, not tests; scripts/test.sh does not run them). Builds
# what it needs, runs every benchmark under Wine in a prefix of its own and
# prints one markdown table, each figure beside its counterpart measured in
# this same run; the table is also written to $BUILD_DIR/bench-table.md.
# Takes about five minutes.
#
#   pipe ingest    texts/s from pipe write to the alert queue, 1/4/16 writers,
#                  against a plain pipe server (bench/minpipe.*)  kvbench_ingest.exe
#   watch hour     360 watch cycles back to back, private bytes   kvbench_watch.exe
#   idle           KVTray.exe and bench/mintray.cpp side by side for 60 s:
#                  processor time and wake-ups read from /proc here
#   latency        pipe write to the popup's first step, alerts on
#                  and off; memory at start and after 10,000 alerts kvbench_tray.exe
#
# Optional settings (for a quicker look; the README's table uses the defaults):
#   BENCH_IDLE_SECONDS=60 BENCH_SAMPLES=200 BENCH_ALERTS=10000
#   BENCH_INGEST_TEXTS=480 BENCH_INGEST_ROUNDS=3 BENCH_CYCLES=360
# The build measured: BENCH_BUILD=win64 (default) or win32 (the shipped 32-bit
# build under 32-bit Wine, emulated by qemu-i386: its processor figures are
# the emulator's, several times slower). BENCH_BUILDS="win64 win32" measures
# both, one after the other, into one table with a column per build.
set -uo pipefail
ROOT=$(cd "$(dirname "$0")/.." && pwd)
export BUILD_DIR=${BUILD_DIR:-$ROOT/build}
cd "$ROOT"
IDLE_SECONDS=${BENCH_IDLE_SECONDS:-60}
SAMPLES=${BENCH_SAMPLES:-200}
ALERTS=${BENCH_ALERTS:-10000}
INGEST_TEXTS=${BENCH_INGEST_TEXTS:-480}
INGEST_ROUNDS=${BENCH_INGEST_ROUNDS:-3}
CYCLES=${BENCH_CYCLES:-360}
BUILD=${BENCH_BUILD:-win64}

if [ -n "${BENCH_BUILDS:-}" ]; then
  cols=() files=()
  for b in $BENCH_BUILDS; do
    BENCH_BUILDS="" BENCH_BUILD=$b bash "$0" || exit 1
    cols+=("KVTray, $b$([ "$b" = win32 ] && echo " (emulated)")")
    files+=("$BUILD_DIR/bench-table-$b.md")
  done
  # Figure and counterpart from the first build's table, a column per build.
  (IFS='|'; awk -F' [|] ' -v heads="${cols[*]}" -v first="${BENCH_BUILDS%% *}" '
    FNR == 1 { f++ }
    FNR > 2 { row[FNR] = row[FNR] " | " $2; if (f == 1) { fig[FNR] = $1; cp[FNR] = $3; n = FNR } }
    END {
      h = heads; gsub(/\|/, " | ", h); print "| Figure | " h " | Counterpart, " first " run |"
      c = split(heads, x, "|"); sep = "|---|"; for (i = 1; i <= c + 1; i++) sep = sep "---|"; print sep
      for (i = 3; i <= n; i++) print fig[i] row[i] " | " cp[i]
    }' "${files[@]}") > "$BUILD_DIR/bench-table.md"
  cat "$BUILD_DIR/bench-table.md"
  exit 0
fi
case $BUILD in
  win64) ENV_SCRIPT=scripts/wine-env.sh; SUFFIX="" ;;
  win32) ENV_SCRIPT=scripts/wine32-env.sh; SUFFIX=32 ;;
  *) echo "bench: BENCH_BUILD is win64 or win32" >&2; exit 2 ;;
esac

mkdir -p "$BUILD_DIR"
bash scripts/setup.sh >"$BUILD_DIR/bench-setup.log" 2>&1 || { tail -n 20 "$BUILD_DIR/bench-setup.log"; exit 1; }
bash scripts/build.sh "$BUILD" >"$BUILD_DIR/bench-build.log" 2>&1 ||
  { tail -n 30 "$BUILD_DIR/bench-build.log"; echo "bench: BUILD FAILED" >&2; exit 1; }

BIN="$BUILD_DIR/$BUILD/bin"
WORK="$BUILD_DIR/bench$SUFFIX"
HOME_DIR="$WORK/home"
OUT="$WORK/out"
# A prefix of the benchmark's own: it installs a web server service there.
export WINEPREFIX="$BUILD_DIR/bench-wineprefix$SUFFIX"
source "$ENV_SCRIPT"
export KV_FORCE_XVFB=1

die() { echo "bench: $*" >&2; exit 1; }
winpath() { echo "Z:$(echo "$1" | sed 's|/|\\|g')"; }

# Programs started here, by their Linux process IDs, ended on the way out.
STARTED=()
cleanup() {
  for pid in "${STARTED[@]}"; do kill "$pid" 2>/dev/null; done
  kvwine_stop
}
trap cleanup EXIT

rm -rf "$WORK"; mkdir -p "$HOME_DIR/bin" "$HOME_DIR/conf" "$WORK/mintray" "$OUT"
cp "$BIN/KVTray.exe" "$HOME_DIR/bin/"
cp "$BIN/KelvaneEngine.exe" "$HOME_DIR/bin/KVBenchEngine.exe"
cp "$BIN/KelvaneEngine.exe" "$HOME_DIR/bin/KVBenchWeb.exe"
cp "$BIN/mintray.exe" "$WORK/mintray/"
TRAY_EXE="$(winpath "$HOME_DIR/bin/KVTray.exe")"
MINTRAY_EXE="$(winpath "$WORK/mintray/mintray.exe")"

# The state of a quiet day: the engine runs (as a program; its service name
# names no service), the web server service runs, monitoring is on.
branding() {  # alerts: 1 or 0
  cat > "$HOME_DIR/conf/KVTrayBranding.conf" <<XML
<?xml version="1.0"?>
<Kelvane>
  <Branding>
    <Config Debug="0" KVServiceName="KVBenchSvc" KVWebServiceName="KVBenchWeb"
            KVProductName="Kelvane" KVCompanyName="Norrick Technologies Inc."
            KVProcessName="KVBenchEngine.exe" KVVersion="3.5" KVLanguage="English"
            Monitor="1" ShowTray="1" IPCAlertStatus="$1" ClientOnServer="0"/>
    <Help URL=""/>
    <PopupWindowColor R="172" G="24" B="32"/>
  </Branding>
</Kelvane>
XML
}

# The Linux process of a Windows program started here: the one of this
# prefix whose command line is exactly the program's path as it was started
# (Wine shows the path it was given, Windows or Linux form).
linux_pid() {  # path
  local want="$1" p cmd
  for p in /proc/[0-9]*; do
    cmd=$( { tr '\0' ' ' < "$p/cmdline"; } 2>/dev/null | sed 's/ *$//')
    # (Under emulation the line starts with qemu-i386 and Wine's loaders.)
    cmd=${cmd#*qemu-i386 * */wine }
    [ "$cmd" = "$want" ] || continue
    { tr '\0' '\n' < "$p/environ"; } 2>/dev/null | grep -qxF "WINEPREFIX=$WINEPREFIX" || continue
    echo "${p#/proc/}"; return 0
  done
  return 1
}
wait_linux_pid() {  # path
  local pid
  for _ in $(seq 1 100); do pid=$(linux_pid "$1") && { echo "$pid"; return 0; }; sleep 0.2; done
  return 1
}

# Processor time (clock ticks) and wake-ups (context switches, voluntary and
# not, summed over the process's threads) of a Linux process.
ticks() { awk '{print $14 + $15}' "/proc/$1/stat"; }
per_thread() {  # lines: thread id, wake-ups, clock ticks
  local t
  for t in /proc/"$1"/task/*; do
    echo "${t##*/} $(awk '/^(non)?voluntary_ctxt_switches/ {s += $2} END {print s + 0}' "$t/status") $(awk '{print $14 + $15}' "$t/stat")"
  done 2>/dev/null
}
wakeups() {
  local sum=0 t n
  for t in /proc/"$1"/task/*; do
    n=$(awk '/^(non)?voluntary_ctxt_switches/ {s += $2} END {print s + 0}' "$t/status" 2>/dev/null) || n=0
    sum=$((sum + n))
  done
  echo "$sum"
}

bench_tool() {  # output file, program, arguments...: runs a bench program, its output in a file
  local out=$1; shift
  kvwine "$@" >"$out" 2>"$out.err"
}

# In the desktop: detached, as the desktop exists already.
start_in_shell() { kvwine explorer /desktop=shell,1024x768 "$1" >/dev/null 2>&1; }

start_tray() {  # alerts: 1 or 0; sets TRAY_PID
  branding "$1"
  start_in_shell "$TRAY_EXE"
  TRAY_PID=$(wait_linux_pid "$TRAY_EXE") || die "KVTray.exe did not start"
  STARTED+=("$TRAY_PID")
  bench_tool "$OUT/ready$1.txt" "$BIN/kvbench_tray.exe" ready || die "KVTray.exe did not finish its start-up"
}
stop_tray() {
  kill "$TRAY_PID" 2>/dev/null
  for _ in $(seq 1 50); do [ -d "/proc/$TRAY_PID" ] || return 0; sleep 0.1; done
}

echo "bench: engine and web server service" >&2
kv_start_display || die "no X display"
kv_start_prefix
# The engine stand-in keeps the "shell" desktop alive (Wine ends a virtual
# desktop that has no program left in it).
ENGINE_EXE="$(winpath "$HOME_DIR/bin/KVBenchEngine.exe")"
kv_start_desktop "$ENGINE_EXE"
ENGINE_PID=$(wait_linux_pid "$ENGINE_EXE") || die "the engine stand-in did not start"
STARTED+=("$ENGINE_PID")
kvwine "$BIN/kvbench_tray.exe" desktop >/dev/null 2>&1 || die "no \"shell\" desktop"
kvwine sc create KVBenchWeb binPath= "$(winpath "$HOME_DIR/bin/KVBenchWeb.exe")" >/dev/null 2>&1
kvwine sc start KVBenchWeb >/dev/null 2>&1 || die "the web server service did not start"

echo "bench: pipe ingest" >&2
bench_tool "$OUT/ingest.txt" "$BIN/kvbench_ingest.exe" --texts="$INGEST_TEXTS" --rounds="$INGEST_ROUNDS" ||
  die "pipe ingest failed: $(cat "$OUT/ingest.txt.err")"

echo "bench: $CYCLES watch cycles" >&2
branding 1
(cd "$HOME_DIR" && bench_tool "$OUT/watch.txt" "$BIN/kvbench_watch.exe" --cycles="$CYCLES") ||
  die "watch cycles failed: $(cat "$OUT/watch.txt.err")"

echo "bench: idle, $IDLE_SECONDS s" >&2
start_tray 1
start_in_shell "$MINTRAY_EXE"
MINTRAY_PID=$(wait_linux_pid "$MINTRAY_EXE") || die "mintray.exe did not start"
STARTED+=("$MINTRAY_PID")
bench_tool "$OUT/mem-start-on.txt" "$BIN/kvbench_tray.exe" memory --exe=KVTray.exe || die "no memory figure"
sleep 2
bench_tool "$OUT/mem-mintray.txt" "$BIN/kvbench_tray.exe" memory --exe=mintray.exe || die "no memory figure of mintray"
sleep 3
t0_tray=$(ticks "$TRAY_PID"); w0_tray=$(wakeups "$TRAY_PID"); per_thread "$TRAY_PID" > "$OUT/idle-threads0.txt"
t0_min=$(ticks "$MINTRAY_PID"); w0_min=$(wakeups "$MINTRAY_PID")
sleep "$IDLE_SECONDS"
t1_tray=$(ticks "$TRAY_PID"); w1_tray=$(wakeups "$TRAY_PID"); per_thread "$TRAY_PID" > "$OUT/idle-threads1.txt"
t1_min=$(ticks "$MINTRAY_PID"); w1_min=$(wakeups "$MINTRAY_PID")
threads_tray=$(ls "/proc/$TRAY_PID/task" | wc -l); threads_min=$(ls "/proc/$MINTRAY_PID/task" | wc -l)
# Where KVTray.exe's wake-ups come from, thread by thread (for reading, not the table).
awk 'NR == FNR {w[$1] = $2; t[$1] = $3; next} {print $1, $2 - w[$1], $3 - t[$1]}' \
  "$OUT/idle-threads0.txt" "$OUT/idle-threads1.txt" > "$OUT/idle-threads.txt"
HZ=$(getconf CLK_TCK)

echo "bench: latency, alerts on ($SAMPLES samples)" >&2
bench_tool "$OUT/latency-on.txt" "$BIN/kvbench_tray.exe" latency --alerts=on --samples="$SAMPLES" ||
  die "latency with alerts on failed: $(cat "$OUT/latency-on.txt.err")"
stop_tray

echo "bench: alerts off: latency ($SAMPLES samples) and $ALERTS alerts" >&2
start_tray 0
bench_tool "$OUT/mem-start.txt" "$BIN/kvbench_tray.exe" memory --exe=KVTray.exe || die "no memory figure"
bench_tool "$OUT/latency-off.txt" "$BIN/kvbench_tray.exe" latency --alerts=off --samples="$SAMPLES" ||
  die "latency with alerts off failed: $(cat "$OUT/latency-off.txt.err")"
# A tenth first, then the rest: growth that goes on alert after alert shows
# as a second step of the same size; warming up shows as a first step only.
FIRST_ALERTS=$((ALERTS / 10))
bench_tool "$OUT/flood1.txt" "$BIN/kvbench_tray.exe" flood --count="$FIRST_ALERTS" ||
  die "$FIRST_ALERTS alerts failed: $(cat "$OUT/flood1.txt.err")"
bench_tool "$OUT/mem-flood1.txt" "$BIN/kvbench_tray.exe" memory --exe=KVTray.exe || die "no memory figure"
bench_tool "$OUT/flood.txt" "$BIN/kvbench_tray.exe" flood --count="$((ALERTS - FIRST_ALERTS))" ||
  die "$ALERTS alerts failed: $(cat "$OUT/flood.txt.err")"
bench_tool "$OUT/mem-flood.txt" "$BIN/kvbench_tray.exe" memory --exe=KVTray.exe || die "no memory figure"
stop_tray

# The table.
HZ=$(getconf CLK_TCK)
num() { awk -v v="$1" -v f="$2" 'BEGIN {printf f, v}'; }
mib() { awk -v b="$1" 'BEGIN {printf "%.1f MiB", b / 1048576}'; }
ms_of_ticks() { awk -v t="$1" -v hz="$HZ" 'BEGIN {printf "%.0f ms", t * 1000 / hz}'; }
ingest_row() {  # writers
  local p q
  p=$(awk -v w="$1" '$2 == "product" && $3 == w {print $5}' "$OUT/ingest.txt")
  q=$(awk -v w="$1" '$2 == "plain" && $3 == w {print $5}' "$OUT/ingest.txt")
  echo "| Pipe ingest, $1 writer$([ "$1" = 1 ] || echo s): texts/s from pipe write to the alert queue, one connection per text | $p | $q (plain pipe server) |"
}
read -r _ _ on_n on_med on_p99 _ _ on_poll < "$OUT/latency-on.txt"
read -r _ _ off_n off_med off_p99 _ _ off_poll < "$OUT/latency-off.txt"
read -r _ _ q_n q_med q_p99 < <(grep '^queue-latency product' "$OUT/ingest.txt")
read -r _ _ p_n p_med p_p99 < <(grep '^queue-latency plain' "$OUT/ingest.txt")
read -r _ _ watch_before watch_after watch_secs _ _ _ < "$OUT/watch.txt"
read -r _ _ flood1_secs < "$OUT/flood1.txt"
read -r _ _ flood_secs < "$OUT/flood.txt"
mem_start=$(awk '{print $3}' "$OUT/mem-start.txt")
mem_start_on=$(awk '{print $3}' "$OUT/mem-start-on.txt")
mem_flood1=$(awk '{print $3}' "$OUT/mem-flood1.txt")
mem_flood=$(awk '{print $3}' "$OUT/mem-flood.txt")
mem_min=$(awk '{print $3}' "$OUT/mem-mintray.txt")

TABLE="$BUILD_DIR/bench-table-$BUILD.md"
{
  echo "| Figure | KVTray | Counterpart, same run |"
  echo "|---|---|---|"
  ingest_row 1; ingest_row 4; ingest_row 16
  echo "| Pipe write to the alert queue, open connection ($q_n samples) | median $q_med ms, p99 $q_p99 ms | median $p_med ms, p99 $p_p99 ms (plain pipe server) |"
  echo "| Alert latency, alerts on: pipe write to the popup's first visible step ($on_n samples) | median $on_med ms, p99 $on_p99 ms | the write-to-queue time above |"
  echo "| Alert latency, alerts off: pipe write to the alert shown by a left click on the icon ($off_n samples, one look takes $(num "$off_poll" %.2f) ms) | median $off_med ms, p99 $off_p99 ms | the write-to-queue time above |"
  echo "| Idle processor time over $IDLE_SECONDS s | $(ms_of_ticks $((t1_tray - t0_tray))) | $(ms_of_ticks $((t1_min - t0_min))) (mintray) |"
  echo "| Idle wake-ups over $IDLE_SECONDS s | $((w1_tray - w0_tray)), $(awk -v w=$((w1_tray - w0_tray)) -v s="$IDLE_SECONDS" 'BEGIN {printf "%.0f", w / s}') a second ($threads_tray threads) | $((w1_min - w0_min)) ($threads_min thread$([ "$threads_min" = 1 ] || echo s); mintray) |"
  echo "| Private bytes at start | $(mib "$mem_start_on") alerts on, $(mib "$mem_start") alerts off | $(mib "$mem_min") (mintray) |"
  echo "| Private bytes after $ALERTS alerts (alerts off; written in $(num "$(awk -v a="$flood1_secs" -v b="$flood_secs" 'BEGIN {print a + b}')" %.0f) s) | $(mib "$mem_flood") | $(mib "$mem_start") at start, $(mib "$mem_flood1") after the first $FIRST_ALERTS |"
  echo "| Private bytes after $CYCLES watch cycles back to back, $(awk -v c="$CYCLES" 'BEGIN {printf "%g", c / 6}') minutes' worth, run in $(num "$watch_secs" %.1f) s (kvbench_watch) | $(mib "$watch_after") | $(mib "$watch_before") before the cycles |"
} > "$TABLE"
cp "$TABLE" "$BUILD_DIR/bench-table.md"
cat "$TABLE"
