#!/usr/bin/env bash
# Downloads 16 modules x 1000 records into `qx simulate`: once with the simulator pacing every
# byte at 115200 baud (reported as a ratio to the wire time of those bytes), once with the
# simulator answering at once (reported as records per second). Checks every module's image.
# Usage: bench/download_bench.sh [BUILD_DIR]
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
qx="${1:-$root/build}/cli/qx"
work="$(mktemp -d /tmp/qx-download-XXXXXX)"
trap 'kill "${simulator:-0}" 2>/dev/null || true; rm -rf "$work"' EXIT

python3 - "$work/program.txt" <<'PY'
import sys
kinds = ["SetVmax({m},{v}.5)", "WaitTime({m},{v})", "SetXmove({m},-{v})", "SetVal({m},mem_3,{v})",
         "SetOut({m},1,on)", "IncVal({m},mem_1)"]
with open(sys.argv[1], "w") as program:
    for i in range(1000):
        for m in range(16):
            program.write(kinds[(i + m) % len(kinds)].format(m=m, v=i % 997 + 1) + "\n")
PY
"$qx" compile "$work/program.txt" --build-dir "$work/build" >/dev/null

download() {  # download BAUD_OPTION...
  rm -rf "$work/dump"
  "$qx" simulate --link "$work/bus" --modules 0-15 --dump "$work/dump" "$@" >"$work/sim.out" &
  simulator=$!
  for _ in $(seq 50); do grep -q ready "$work/sim.out" 2>/dev/null && break; sleep 0.1; done
  local start end
  start=$(date +%s.%N)
  "$qx" program "$work/program.txt" --port "$work/bus" --baud 115200 >"$work/program.out"
  end=$(date +%s.%N)
  kill "$simulator"; wait "$simulator" 2>/dev/null || true
  cat "$work"/dump/module-{0..15}.qxp | cmp -s - "$work/build/program_data.qxp" ||
    { echo "download_bench: a module's image differs from program_data.qxp" >&2; exit 1; }
  python3 -c "print($end - $start)"
}

records=16000
paced=$(download --baud 115200)
instant=$(download)
python3 - "$paced" "$instant" "$records" <<'PY'
import sys
paced, instant, records = float(sys.argv[1]), float(sys.argv[2]), int(sys.argv[3])
# A 23-byte record frame and an 8-byte answer per record, 10 bits a byte.
wire = records * (23 + 8) * 10 / 115200
print(f"paced at 115200 baud: {paced:.2f} s for {records} records; wire time {wire:.2f} s; "
      f"ratio {paced / wire:.3f}")
print(f"answering at once:    {instant:.2f} s, {records / instant:.0f} records/s")
PY
