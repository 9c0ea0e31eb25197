#!/bin/bash
# qx simulate --port: simulated modules answering on a serial device, here one end of a socat
# pair of pseudo-terminals; qx program and qx scan on the other end.
# Usage: simulate_port_test.sh QX SOURCE_DIR WORK_DIR   (exits 77, skipped, without socat)
set -euo pipefail
qx=$1 source=$2 work=$3
command -v socat >/dev/null || { echo "no socat: skipped"; exit 77; }
rm -rf "$work"
mkdir -p "$work"
cd "$work"
pids=()
trap 'for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done; wait 2>/dev/null || true' EXIT

wait_for() {  # wait_for TEST... : until it holds (a failure only waits the limit)
  local tries=0
  until "$@"; do
    tries=$((tries + 1))
    [ $tries -le 400 ] || return 1
    sleep 0.05
  done
}

socat pty,raw,echo=0,link="$work/modules" pty,raw,echo=0,link="$work/host" &
pids+=($!)
wait_for test -e "$work/host" || { echo "socat made no pair" >&2; exit 1; }
"$qx" simulate --port "$work/modules" --modules 0,1 --dump dump --baud 115200 >sim.out &
simulator=$!
pids+=($simulator)
wait_for grep -q "^ready $work/modules\$" sim.out || { echo "no ready line" >&2; exit 1; }

"$qx" program "$source/examples/conveyor.txt" --port "$work/host" --baud 115200 >program.txt
[ "$(tail -n1 program.txt)" = "Programming completed - SUCCESS" ] || { tail -n3 program.txt; exit 1; }
"$qx" compile "$source/examples/conveyor.txt" --build-dir build >/dev/null
cat dump/module-0.qxp dump/module-1.qxp | cmp - build/program_data.qxp
[ "$("$qx" scan --port "$work/host" --baud 115200)" = "Devices: 2 [1100000000000000]" ]

# Ctrl+C ends it with status 0.
kill -INT $simulator
status=0; wait $simulator || status=$?
[ $status -eq 0 ] || { echo "qx simulate --port exited $status after SIGINT" >&2; exit 1; }

# A device that is not there is named, with status 2.
status=0; "$qx" simulate --port "$work/absent" 2>absent.err || status=$?
[ $status -eq 2 ] && grep -q "absent" absent.err || { echo "absent device: $status" >&2; exit 1; }
echo "qx simulate --port: all checks passed"
