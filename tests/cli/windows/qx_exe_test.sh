#!/bin/bash
# qx.exe under wine beside the Linux qx: the same compile and `qx try` output byte for byte, and
# a download through wine's COM1, mapped to the pseudo-terminal of a Linux `qx simulate`.
# Usage: qx_exe_test.sh CASE WINE_RUN WINESERVER QX_EXE LINUX_QX SOURCE_DIR WORK_DIR
#   CASE: outputs | serial | simulated
set -euo pipefail
case_name=$1 wine_run=$2 wineserver=$3 qx_exe=$4 qx=$5 source=$6 work=$7
rm -rf "$work"
mkdir -p "$work"
cd "$work"
program="$source/examples/conveyor.txt"
inputs="$source/examples/conveyor-inputs.txt"
failures=0
fail() { echo "FAIL: $*" >&2; failures=$((failures + 1)); }
# Both programs in one locale (wine takes its user locale from the same variables), set for
# them only: this shell may not have that locale.
in_locale=(env LC_ALL=en_US.UTF-8 LANG=en_US.UTF-8)
windows() { "${in_locale[@]}" "$wine_run" "$qx_exe" "$@"; }
linux() { "${in_locale[@]}" "$qx" "$@"; }

# Waits until FILE holds a line matching PATTERN, or the limit (only a failure waits that long).
wait_for_line() {  # wait_for_line FILE PATTERN [PID]
  local tries=0
  until grep -q -- "$2" "$1" 2>/dev/null; do
    tries=$((tries + 1))
    if [ $tries -gt 600 ] || { [ -n "${3:-}" ] && ! kill -0 "$3" 2>/dev/null; }; then
      return 1
    fi
    sleep 0.05
  done
}

# The compile's date and time follow each system's own short forms (Windows writes the year
# with four digits), and the source file is named as each system names it: those fields are
# compared by form, the rest byte for byte.
normalised() {  # normalised FILE
  sed -E -e 's#[0-9]{1,2}/[0-9]{1,2}/[0-9]{2,4} (at|o|on) [0-9]{1,2}:[0-9]{2}:[0-9]{2}( [AP]M)?#DATE \1 TIME#' \
         -e $'s#^(\r?Source file: +)[^\r]*#\\1SOURCE#' "$1"
}

compare_trees() {  # compare_trees WINDOWS_DIR LINUX_DIR
  local name
  [ "$(cd "$1" && ls | sort)" = "$(cd "$2" && ls | sort)" ] || fail "$1 and $2 hold other files"
  for name in $(cd "$2" && ls); do
    cmp -s <(normalised "$1/$name") <(normalised "$2/$name") ||
      { fail "$name differs"; diff <(normalised "$1/$name") <(normalised "$2/$name") | head >&2; }
  done
}

case "$case_name" in
outputs)
  # Twice into the same folders: the second compile replaces every file by renaming over it.
  for round in 1 2; do
    windows compile "$program" --build-dir win --pages win-pages >win-report.txt 2>win-err.txt ||
      fail "qx.exe compile exited $? (round $round): $(cat win-err.txt)"
  done
  linux compile "$program" --build-dir linux --pages linux-pages >linux-report.txt
  cmp -s <(normalised win-report.txt) <(normalised linux-report.txt) || fail "the compile reports differ"
  grep -q "^Compilation started: [0-9]*/[0-9]*/20[0-9][0-9] at " win-report.txt ||
    fail "no Windows date in: $(head -1 win-report.txt)"
  compare_trees win linux
  compare_trees win-pages linux-pages
  cmp -s win/program_data.qxp linux/program_data.qxp || fail "the images differ"
  # Each build file names its source as Windows spells the path.
  windows_path="Z:$(printf '%s' "$program" | tr / '\\')"
  grep -qxF $'\r'"Source file:   $windows_path"$'\r' win/functions.txt ||
    fail "functions.txt does not name $windows_path: $(grep 'Source file' win/functions.txt)"

  windows try "$program" --inputs "$inputs" --for 90s --csv win.csv --plot win.png \
    >win-try.txt 2>win-try-err.txt || fail "qx.exe try exited $?: $(cat win-try-err.txt)"
  linux try "$program" --inputs "$inputs" --for 90s --csv linux.csv >linux-try.txt
  cmp -s win-try.txt linux-try.txt || { fail "the try outputs differ"; diff win-try.txt linux-try.txt | head >&2; }
  cmp -s win.csv linux.csv || fail "the try CSV files differ"
  [ "$(head -c 8 win.png | od -An -tx1 | tr -d ' \n')" = 89504e470d0a1a0a ] ||
    fail "win.png is no PNG picture"
  # A stall ends the run with its own exit code on both systems.
  status=0; windows try "$program" --for 10s >/dev/null 2>&1 || status=$?
  [ $status -eq 3 ] || fail "a stalled qx.exe try exited $status, not 3"
  ;;
simulated)
  # Modules simulated inside qx.exe: a download at 115200 baud, then a scan.
  windows program "$program" --port sim:0,1 --baud 115200 >sim-program.txt 2>sim-err.txt ||
    fail "qx.exe program --port sim:0,1 exited $?: $(cat sim-err.txt)"
  [ "$(tail -n1 sim-program.txt)" = "Programming completed - SUCCESS" ] ||
    fail "no SUCCESS: $(tail -n3 sim-program.txt)"
  [ "$(windows scan --port sim:0,3 --baud 115200)" = "Devices: 2 [1001000000000000]" ] ||
    fail "qx.exe scan --port sim:0,3"
  # Ctrl+C (wine turns SIGINT into the console's Ctrl+C event) during a slow download: the
  # download says where it stopped and the command exits 130.
  python3 - long.txt <<'PY'
import sys
with open(sys.argv[1], "w") as program:
    for i in range(300):
        program.write(f"SetVmax(0,{i % 97 + 1}.5)\nWaitTime(0,{i + 1})\n")
PY
  # env and wine-run hand their process over (exec): $! is the Windows program's own.
  "${in_locale[@]}" "$wine_run" "$qx_exe" program long.txt --port sim:0 --baud 9600 --trace \
    >long.txt.out 2>long.trace &
  pid=$!
  wait_for_line long.trace "^FF FF FF 00 17" $pid || fail "the long download sent no record"
  kill -INT $pid
  status=0; wait $pid || status=$?
  [ $status -eq 130 ] || fail "Ctrl+C: exit $status, not 130"
  grep -q "^qx: interrupted: the download stopped at module 0 with [0-9]* of 600 records confirmed" \
    long.trace || fail "Ctrl+C: no word of where the download stopped: $(tail -n2 long.trace)"
  ;;
serial)
  mkdir dump
  pids=()
  trap 'for pid in "${pids[@]}"; do kill $pid 2>/dev/null || true; done; wait 2>/dev/null || true' EXIT
  "$qx" simulate --link "$work/com1" --modules 0,1 --dump "$work/dump" --baud 115200 >sim.out &
  pids+=($!)
  wait_for_line sim.out "^ready" $! || { echo "qx simulate made no link" >&2; exit 1; }
  # COM2 is one end of a pair of pseudo-terminals: qx.exe simulate --port serves on it.
  socat pty,raw,echo=0,link="$work/com2" pty,raw,echo=0,link="$work/host" &
  pids+=($!)
  until [ -e "$work/host" ]; do kill -0 $! || { echo "socat made no pair" >&2; exit 1; }; sleep 0.05; done
  # wine maps its COM ports from the registry when its server starts: nothing else runs under
  # wine now, so the server is ended and started again, persistent as the run's server was.
  "$wine_run" reg add 'HKLM\Software\Wine\Ports' /v COM1 /d "$work/com1" /f >/dev/null
  "$wine_run" reg add 'HKLM\Software\Wine\Ports' /v COM2 /d "$work/com2" /f >/dev/null
  export WINEPREFIX
  WINEPREFIX="$(dirname "$wine_run")/wine-prefix"
  "$wineserver" -k >/dev/null 2>&1 || true
  "$wineserver" -w >/dev/null 2>&1
  "$wineserver" -p >/dev/null 2>&1 </dev/null
  "$wine_run" wineboot >/dev/null 2>&1 </dev/null || true

  windows program "$program" --port COM1 --baud 115200 >program.txt 2>program-err.txt ||
    fail "qx.exe program --port COM1 exited $?: $(cat program-err.txt)"
  [ "$(tail -n1 program.txt)" = "Programming completed - SUCCESS" ] ||
    fail "no SUCCESS: $(tail -n3 program.txt)"
  "$qx" compile "$program" --build-dir build >/dev/null
  cat dump/module-0.qxp dump/module-1.qxp | cmp -s - build/program_data.qxp ||
    fail "the modules' images differ from program_data.qxp"
  windows_scan="$(windows scan --port COM1 --baud 115200)" || fail "qx.exe scan exited $?"
  linux_scan="$("$qx" scan --port "$work/com1" --baud 115200)"
  [ "$windows_scan" = "Devices: 2 [1100000000000000]" ] || fail "qx.exe scan: $windows_scan"
  [ "$windows_scan" = "$linux_scan" ] || fail "the scans differ: $windows_scan / $linux_scan"

  # qx.exe simulate --port COM2, the Linux qx on the pair's other end.
  mkdir port-dump
  "${in_locale[@]}" "$wine_run" "$qx_exe" simulate --port COM2 --modules 0,1 --dump port-dump \
    --baud 115200 >port-sim.out 2>port-sim.err &
  port_simulator=$!
  pids+=($port_simulator)
  wait_for_line port-sim.out "^ready COM2" $port_simulator ||
    fail "qx.exe simulate --port COM2 is not ready: $(cat port-sim.err)"
  "$qx" program "$program" --port "$work/host" --baud 115200 >port-program.txt 2>&1 ||
    fail "qx program against qx.exe simulate exited $?: $(tail -n3 port-program.txt)"
  [ "$(tail -n1 port-program.txt)" = "Programming completed - SUCCESS" ] ||
    fail "no SUCCESS against qx.exe simulate: $(tail -n3 port-program.txt)"
  cat port-dump/module-0.qxp port-dump/module-1.qxp | cmp -s - build/program_data.qxp ||
    fail "the images qx.exe simulate dumped differ from program_data.qxp"
  # Ctrl+C (SIGINT, the console's Ctrl+C event under wine) ends it with status 0.
  kill -INT $port_simulator
  status=0; wait $port_simulator || status=$?
  [ $status -eq 0 ] || fail "qx.exe simulate --port exited $status after Ctrl+C"
  ;;
*) echo "unknown case $case_name" >&2; exit 2 ;;
esac
[ $failures -eq 0 ] || exit 1
echo "qx.exe $case_name: all checks passed"
