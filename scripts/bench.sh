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
#   idle           KVTray.exe, bench/mintray.cpp and mintray_libs side by side
#                  for 5 rounds of 60 s: processor time (schedstat, ns) and
#                  context switches of every thread, read from /proc here
#   detection      the engine killed 20 times, each to the restart question kvbench_tray.exe
#   latency        pipe write to the popup's first step, alerts on
#                  and off; memory at start and after 10,000 alerts kvbench_tray.exe
#
# Optional settings (for a quicker look; the README's table uses the defaults):
#   BENCH_IDLE_ROUNDS=5 BENCH_SAMPLES=200 BENCH_ALERTS=10000 BENCH_KILLS=20
#   BENCH_INGEST_TEXTS=480 BENCH_INGEST_ROUNDS=3 BENCH_CYCLES=360
# The build measured: BENCH_BUILD=win64 (default) or win32 (the shipped 32-bit
# build under 32-bit Wine, emulated by qemu-i386: its processor figures are
# the emulator's, several times slower). BENCH_BUILDS="win64 win32" measures
# both, one after the other, into one table with a column per build.
set -uo pipefail
ROOT=$(cd "$(dirname "$0")/.." && pwd)
export BUILD_DIR=${BUILD_DIR:-$ROOT/build}
cd "$ROOT"
IDLE_ROUNDS=${BENCH_IDLE_ROUNDS:-5}  # of 60 s each
KILLS=${BENCH_KILLS:-20}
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

rm -rf "$WORK"; mkdir -p "$HOME_DIR/bin" "$HOME_DIR/conf" "$WORK/mintray" "$WORK/mintray_libs" "$OUT"
cp "$BIN/KVTray.exe" "$HOME_DIR/bin/"
cp "$BIN/KelvaneEngine.exe" "$HOME_DIR/bin/KVBenchEngine.exe"
cp "$BIN/KelvaneEngine.exe" "$HOME_DIR/bin/KVBenchWeb.exe"
cp "$BIN/mintray.exe" "$WORK/mintray/"
cp "$BIN/mintray_libs.exe" "$WORK/mintray_libs/"
TRAY_EXE="$(winpath "$HOME_DIR/bin/KVTray.exe")"
MINTRAY_EXE="$(winpath "$WORK/mintray/mintray.exe")"
MINLIBS_EXE="$(winpath "$WORK/mintray_libs/mintray_libs.exe")"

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

# Every thread of a Linux process: thread id, context switches (voluntary and
# not), processor time in ns (schedstat: exact, where stat counts 10 ms ticks).
threads_of() {
  local t
  for t in /proc/"$1"/task/*; do
    echo "${t##*/} $(awk '/^(non)?voluntary_ctxt_switches/ {s += $2} END {print s + 0}' "$t/status") $(awk '{print $1}' "$t/schedstat")"
  done 2>/dev/null
}
# Per thread between two listings (a thread born meanwhile counts from 0).
thread_delta() {  # before after
  awk 'NR == FNR {w[$1] = $2; n[$1] = $3; next} {print $1, $2 - w[$1], $3 - n[$1]}' "$1" "$2"
}
sum_delta() {  # before after: "<switches> <ns>"
  thread_delta "$1" "$2" | awk '{w += $2; n += $3} END {print w + 0, n + 0}'
}
# min / median / max of numbers, one a line.
spread() { sort -g | awk '{v[NR] = $1} END {printf "%s %s %s", v[1], v[int((NR + 1) / 2)], v[NR]}'; }

bench_tool() {  # output file, program, arguments...: runs a bench program, its output in a file
  local out=$1; shift
  kvwine "$@" >"$out" 2>"$out.err"
  local rc=$?
  sed -i 's/\r$//' "$out"  # Windows line ends
  return $rc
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

echo "bench: idle, $IDLE_ROUNDS rounds of 60 s" >&2
start_tray 1
start_in_shell "$MINTRAY_EXE"
MINTRAY_PID=$(wait_linux_pid "$MINTRAY_EXE") || die "mintray.exe did not start"
STARTED+=("$MINTRAY_PID")
start_in_shell "$MINLIBS_EXE"
MINLIBS_PID=$(wait_linux_pid "$MINLIBS_EXE") || die "mintray_libs.exe did not start"
STARTED+=("$MINLIBS_PID")
bench_tool "$OUT/mem-start-on.txt" "$BIN/kvbench_tray.exe" memory --exe=KVTray.exe || die "no memory figure"
# Where the private memory goes, mapping by mapping (anonymous pages: what
# Wine counts as private bytes), for bench/README.md.
awk '/^[0-9a-f]+-[0-9a-f]+ / {name = (NF >= 6 ? $6 : "[anonymous]")} /^Anonymous:/ {kb[name] += $2}
     END {for (n in kb) if (kb[n] > 0) printf "%8d kB  %s\n", kb[n], n}' "/proc/$TRAY_PID/smaps" | sort -rn > "$OUT/memory-map.txt"
sleep 2
bench_tool "$OUT/mem-mintray.txt" "$BIN/kvbench_tray.exe" memory --exe=mintray.exe || die "no memory figure of mintray"
bench_tool "$OUT/mem-minlibs.txt" "$BIN/kvbench_tray.exe" memory --exe=mintray_libs.exe || die "no memory figure of mintray_libs"
sleep 3
# Rounds of a minute; each round's figures of all threads of each program.
: > "$OUT/idle-rounds.txt"
threads_of "$TRAY_PID" > "$OUT/idle-tray-start.txt"
for r in $(seq 1 "$IDLE_ROUNDS"); do
  for p in "$TRAY_PID" "$MINTRAY_PID" "$MINLIBS_PID"; do threads_of "$p" > "$OUT/idle-$p-0.txt"; done
  sleep 60
  line="$r"
  for p in "$TRAY_PID" "$MINTRAY_PID" "$MINLIBS_PID"; do
    threads_of "$p" > "$OUT/idle-$p-1.txt"; line="$line $(sum_delta "$OUT/idle-$p-0.txt" "$OUT/idle-$p-1.txt")"
  done
  echo "$line" >> "$OUT/idle-rounds.txt"  # round, then switches and ns of KVTray, mintray, mintray_libs
done
threads_of "$TRAY_PID" > "$OUT/idle-tray-end.txt"
# KVTray.exe thread by thread over all rounds (thread id order: the first is the main thread).
# Each with its name: the program names the threads it starts, Wine its own
# (Wine hands the names on to the Linux threads); the main thread keeps the
# program's file name.
thread_delta "$OUT/idle-tray-start.txt" "$OUT/idle-tray-end.txt" | sort -n | while read -r tid switches ns; do
  echo "$tid $switches $ns $(cat "/proc/$TRAY_PID/task/$tid/comm" 2>/dev/null || echo ended)"
done > "$OUT/idle-threads.txt"
threads_tray=$(ls "/proc/$TRAY_PID/task" | wc -l); threads_min=$(ls "/proc/$MINTRAY_PID/task" | wc -l)

echo "bench: detection, $KILLS kills" >&2
bench_tool "$OUT/detect.txt" "$BIN/kvbench_tray.exe" detect --engine=KVBenchEngine.exe --kills="$KILLS" ||
  die "detection failed: $(cat "$OUT/detect.txt.err")"
bench_tool "$OUT/ready-detect.txt" "$BIN/kvbench_tray.exe" ready || die "KVTray.exe not ready after the kills"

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
num() { awk -v v="$1" -v f="$2" 'BEGIN {printf f, v}'; }
mib() { awk -v b="$1" 'BEGIN {printf "%.1f MiB", b / 1048576}'; }
ingest_row() {  # writers
  local p q
  p=$(awk -v w="$1" '$2 == "product" && $3 == w {printf "%s (%s to %s)", $5, $6, $7}' "$OUT/ingest.txt")
  q=$(awk -v w="$1" '$2 == "plain" && $3 == w {printf "%s (%s to %s)", $5, $6, $7}' "$OUT/ingest.txt")
  echo "| Pipe ingest, $1 writer$([ "$1" = 1 ] || echo s): texts/s from pipe write to the alert queue, one connection per text, median (min to max) of $INGEST_ROUNDS rounds | $p | $q (plain pipe server) |"
}
# column c of the idle rounds as "min / median / max", scaled by f (ns to ms: 1e-6)
idle_spread() {  # column format factor
  awk -v c="$1" '{print $c}' "$OUT/idle-rounds.txt" | spread | awk -v f="$3" -v fmt="$2" '{printf fmt " / " fmt " / " fmt, $1 * f, $2 * f, $3 * f}'
}
read -r _ _ on_n on_med on_p99 on_min on_max on_poll < "$OUT/latency-on.txt"
read -r _ _ off_n off_med off_p99 off_min off_max off_poll < "$OUT/latency-off.txt"
read -r _ _ q_n q_med q_p99 q_min q_max < <(grep '^queue-latency product' "$OUT/ingest.txt")
read -r _ _ p_n p_med p_p99 p_min p_max < <(grep '^queue-latency plain' "$OUT/ingest.txt")
read -r _ d_n d_med d_min d_max < "$OUT/detect.txt"
read -r _ _ watch_before watch_after watch_secs _ _ _ < "$OUT/watch.txt"
read -r _ _ flood1_secs < "$OUT/flood1.txt"
read -r _ _ flood_secs < "$OUT/flood.txt"
mem_start=$(awk '{print $3}' "$OUT/mem-start.txt")
mem_start_on=$(awk '{print $3}' "$OUT/mem-start-on.txt")
mem_flood1=$(awk '{print $3}' "$OUT/mem-flood1.txt")
mem_flood=$(awk '{print $3}' "$OUT/mem-flood.txt")
mem_min=$(awk '{print $3}' "$OUT/mem-mintray.txt")
mem_minlibs=$(awk '{print $3}' "$OUT/mem-minlibs.txt")
per_thread=$(awk 'NR == 1 {printf "main %d, %.2f ms", $2, $3 / 1e6; next}
  {name = $4; for (i = 5; i <= NF; i++) name = name " " $i; if (name == "KVTray.exe") name = "unnamed"
   printf "; %s %d, %.2f ms", name, $2, $3 / 1e6}' "$OUT/idle-threads.txt")

# The shipped file of each build (stripped; its symbols in KVTray.exe.debug
# beside it in the build), the one not measured here brought up to date when
# its build exists.
file_size() {  # build
  local exe="$BUILD_DIR/$1/bin/KVTray.exe"
  if [ "$1" != "$BUILD" ] && [ -f "$BUILD_DIR/$1/build.ninja" ]; then
    cmake --build "$BUILD_DIR/$1" --target KVTray >/dev/null 2>&1
  fi
  if [ -f "$exe" ]; then
    awk -v b="$(stat -c %s "$exe")" -v n="$1" 'BEGIN {printf "%.2f MiB (%d bytes) %s", b / 1048576, b, n}'
  else
    echo "$1 not built"
  fi
}

TABLE="$BUILD_DIR/bench-table-$BUILD.md"
{
  echo "| Figure | KVTray | Counterpart, same run |"
  echo "|---|---|---|"
  ingest_row 1; ingest_row 4; ingest_row 16
  echo "| Pipe write to the alert queue, open connection ($q_n samples): median (min to max), p99 | $q_med ms ($q_min to $q_max), p99 $q_p99 ms | $p_med ms ($p_min to $p_max), p99 $p_p99 ms (plain pipe server) |"
  echo "| Alert latency, alerts on: pipe write to the popup's first visible step ($on_n samples): median (min to max), p99 | $on_med ms ($on_min to $on_max), p99 $on_p99 ms | not a measurement of its own: the write-to-queue time above |"
  echo "| Alert latency, alerts off: pipe write to the alert shown by a left click on the icon ($off_n samples, one look takes $(num "$off_poll" %.2f) ms): median (min to max), p99 | $off_med ms ($off_min to $off_max), p99 $off_p99 ms | not a measurement of its own: the write-to-queue time above |"
  echo "| Engine killed to the restart question on screen ($d_n kills): median (min to max) | $d_med ms ($d_min to $d_max) | not measured: up to 10000 ms, the 10-second look of the watch before it waited on the engine |"
  echo "| Idle context switches per minute, all threads, engine and web server running: min / median / max of $IDLE_ROUNDS rounds of 60 s | $(idle_spread 2 %.0f 1) ($threads_tray threads) | mintray $(idle_spread 4 %.0f 1) ($threads_min thread$([ "$threads_min" = 1 ] || echo s)); mintray_libs $(idle_spread 6 %.0f 1) |"
  echo "| Idle processor time per minute (schedstat), all threads: min / median / max of $IDLE_ROUNDS rounds | $(idle_spread 3 %.2f 1e-6) ms | mintray $(idle_spread 5 %.2f 1e-6) ms; mintray_libs $(idle_spread 7 %.2f 1e-6) ms |"
  echo "| Idle, thread by thread over the $IDLE_ROUNDS minutes: context switches, processor time | $per_thread | |"
  echo "| File size of KVTray.exe, stripped (its symbols in KVTray.exe.debug in the build) | $(file_size win64), $(file_size win32) | mintray_libs.exe $(awk -v b="$(stat -c %s "$BIN/mintray_libs.exe")" 'BEGIN {printf "%.2f MiB", b / 1048576}') ($BUILD) |"
  echo "| Private bytes at start (one reading per start) | $(mib "$mem_start_on") alerts on, $(mib "$mem_start") alerts off | $(mib "$mem_min") (mintray), $(mib "$mem_minlibs") (mintray_libs: the same libraries loaded) |"
  echo "| Private bytes after $ALERTS alerts (alerts off; written in $(num "$(awk -v a="$flood1_secs" -v b="$flood_secs" 'BEGIN {print a + b}')" %.0f) s) | $(mib "$mem_flood") | $(mib "$mem_start") at start, $(mib "$mem_flood1") after the first $FIRST_ALERTS |"
  echo "| Private bytes after $CYCLES watch cycles back to back, $(awk -v c="$CYCLES" 'BEGIN {printf "%g", c / 6}') minutes' worth, run in $(num "$watch_secs" %.1f) s (kvbench_watch) | $(mib "$watch_after") | $(mib "$watch_before") before the cycles |"
} > "$TABLE"
cp "$TABLE" "$BUILD_DIR/bench-table.md"
cat "$TABLE"
