#!/usr/bin/env bash
# Downloads 16 modules x 1000 records into `qx simulate` three times: with the simulator pacing
# every byte at 115200 baud and at 9600 baud (each reported beside the wire time of those bytes),
# and with the simulator answering at once while the link is set to 115200 baud (reported as
# records per second). Then 16 x 300 records paced at 115200 baud, clean and with every tenth
# answer lost, reported as the time each lost answer cost. Checks every module's image after
# each download.
# Usage: bench/download_bench.sh [BUILD_DIR] [lost]   (lost: only the lost-answer pair)
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
qx="${1:-$root/build}/cli/qx"
work="$(mktemp -d /tmp/qx-download-XXXXXX)"
trap 'rm -rf "$work"' EXIT

make_program() {  # make_program RECORDS_PER_MODULE NAME: NAME.txt and NAME/program_data.qxp
  python3 - "$work/$2.txt" "$1" <<'PY'
import sys
kinds = ["SetVmax({m},{v}.5)", "WaitTime({m},{v})", "SetXmove({m},-{v})", "SetVal({m},mem_3,{v})",
         "SetOut({m},1,on)", "IncVal({m},mem_1)"]
with open(sys.argv[1], "w") as program:
    for i in range(int(sys.argv[2])):
        for m in range(16):
            program.write(kinds[(i + m) % len(kinds)].format(m=m, v=i % 997 + 1) + "\n")
PY
  "$qx" compile "$work/$2.txt" --build-dir "$work/$2" >/dev/null
}

# The seconds a download took; the re-sends it needed go to $work/resends.
download() {  # download PROGRAM LINK_BAUD SIMULATOR_OPTION...
  local program="$1" baud="$2" start end
  shift 2
  rm -rf "$work/dump"
  "$qx" simulate --link "$work/bus" --modules 0-15 --dump "$work/dump" "$@" >"$work/sim.out" &
  simulator=$!
  # Runs in a command substitution: its own exit trap stops its simulator, even on a failure.
  trap 'kill "$simulator" 2>/dev/null || true' EXIT
  for _ in $(seq 50); do grep -q ready "$work/sim.out" 2>/dev/null && break; sleep 0.1; done
  start=$(date +%s.%N)
  "$qx" program "$work/$program.txt" --port "$work/bus" --baud "$baud" --trace \
    >"$work/program.out" 2>"$work/trace.out"
  end=$(date +%s.%N)
  kill "$simulator"; wait "$simulator" 2>/dev/null || true
  trap - EXIT
  cat "$work"/dump/module-{0..15}.qxp | cmp -s - "$work/$program/program_data.qxp" ||
    { echo "download_bench: a module's image differs from program_data.qxp" >&2; exit 1; }
  grep -c "^Timeout: send data to  - " "$work/trace.out" >"$work/resends" || true
  python3 -c "print($end - $start)"
}

make_program 300 short
clean=$(download short 115200 --baud 115200)
lossy=$(download short 115200 --baud 115200 --drop-every 10)
python3 - "$clean" "$lossy" "$(cat "$work/resends")" <<'PY'
import sys
clean, lossy = map(float, sys.argv[1:3])
resends = int(sys.argv[3])
print(f"16 x 300 records paced at 115200 baud: clean {clean:.2f} s; every tenth answer lost "
      f"{lossy:.2f} s with {resends} re-sends: {1000 * (lossy - clean) / max(resends, 1):.0f} ms "
      f"a lost answer")
PY
[ "${2:-}" = lost ] && exit 0

make_program 1000 program
records=16000
paced115200=$(download program 115200 --baud 115200)
paced9600=$(download program 9600 --baud 9600)
instant=$(download program 115200)
python3 - "$paced115200" "$paced9600" "$instant" "$records" <<'PY'
import sys
paced115200, paced9600, instant = map(float, sys.argv[1:4])
records = int(sys.argv[4])
# A 23-byte record frame and an 8-byte answer per record, 10 bits a byte.
def wire(baud):
    return records * (23 + 8) * 10 / baud
for baud, took in ((115200, paced115200), (9600, paced9600)):
    print(f"paced at {baud:6} baud: {took:7.2f} s for {records} records; "
          f"wire time {wire(baud):7.2f} s; ratio {took / wire(baud):.3f}")
print(f"answering at once, link at 115200 baud: {instant:.2f} s, {records / instant:.0f} records/s; "
      f"wire time at 115200 baud {wire(115200):.2f} s")
PY
