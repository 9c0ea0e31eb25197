#!/usr/bin/env bash
# qx.exe program under wine beside the Linux qx, in one run: both download the same program
# (2 modules x 300 records) at 115200 baud into a Linux `qx simulate` that paces every byte at
# 115200 baud, qx.exe through wine's COM1 mapped to the simulator's pseudo-terminal; each time
# is printed beside the wire time of its bytes. Every module's image is checked after each.
# Usage: bench/windows_download_bench.sh [LINUX_BUILD_DIR] [WINDOWS_BUILD_DIR]
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
qx="${1:-$root/build}/cli/qx"
windows_build="${2:-$root/build-windows}"
qx_exe="$windows_build/cli/qx.exe"
wine_run="$windows_build/wine-run"
export WINEPREFIX="$windows_build/wine-prefix"
work="$(mktemp -d /tmp/qx-windows-download-XXXXXX)"
simulator=""
trap '[ -z "$simulator" ] || kill "$simulator" 2>/dev/null || true; rm -rf "$work"' EXIT
modules=2 records=300

python3 - "$work/program.txt" "$records" <<'PY'
import sys
kinds = ["SetVmax({m},{v}.5)", "WaitTime({m},{v})", "SetXmove({m},-{v})", "SetOut({m},1,on)"]
with open(sys.argv[1], "w") as program:
    for i in range(int(sys.argv[2])):
        for m in range(2):
            program.write(kinds[(i + m) % len(kinds)].format(m=m, v=i % 997 + 1) + "\n")
PY
"$qx" compile "$work/program.txt" --build-dir "$work/build" >/dev/null

"$qx" simulate --link "$work/bus" --modules 0,1 --dump "$work/dump" --baud 115200 >"$work/sim.out" &
simulator=$!
for _ in $(seq 100); do grep -q ready "$work/sim.out" 2>/dev/null && break; sleep 0.05; done
# wine reads its COM port map when its server starts.
"$wine_run" reg add 'HKLM\Software\Wine\Ports' /v COM1 /d "$work/bus" /f >/dev/null
/usr/lib/wine/wineserver -k 2>/dev/null || true
/usr/lib/wine/wineserver -w
/usr/lib/wine/wineserver -p >/dev/null 2>&1 </dev/null
"$wine_run" wineboot >/dev/null 2>&1 </dev/null || true

download() {  # download NAME COMMAND...: the seconds it took
  local name=$1 start end
  shift
  rm -f "$work"/dump/*
  start=$(date +%s.%N)
  "$@" >"$work/$name.out" 2>&1 || { cat "$work/$name.out" >&2; exit 1; }
  end=$(date +%s.%N)
  tail -n1 "$work/$name.out" | grep -qx "Programming completed - SUCCESS" ||
    { echo "windows_download_bench: $name did not succeed" >&2; exit 1; }
  cat "$work"/dump/module-{0,1}.qxp | cmp -s - "$work/build/program_data.qxp" ||
    { echo "windows_download_bench: an image differs after $name" >&2; exit 1; }
  python3 -c "print($end - $start)"
}
# The first wine start of a run loads its DLLs: one download before the measured ones.
download warm "$wine_run" "$qx_exe" program "$work/program.txt" --port COM1 --baud 115200 >/dev/null
linux=$(download linux "$qx" program "$work/program.txt" --port "$work/bus" --baud 115200)
windows=$(download windows "$wine_run" "$qx_exe" program "$work/program.txt" --port COM1 --baud 115200)
python3 - "$linux" "$windows" "$((modules * records))" <<'PY'
import sys
linux, windows = map(float, sys.argv[1:3])
records = int(sys.argv[3])
wire = records * (23 + 8) * 10 / 115200  # a 23-byte record frame, an 8-byte answer, 10 bits a byte
print(f"{records} records at 115200 baud, wire time {wire:.2f} s: Linux qx {linux:.2f} s "
      f"(ratio {linux / wire:.2f}); qx.exe under wine {windows:.2f} s (ratio {windows / wire:.2f})")
PY
