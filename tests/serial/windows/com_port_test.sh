#!/bin/sh
# Runs the Windows COM port tests under wine against `qx simulate` on a pseudo-terminal that
# wine's registry maps to COM1.
# Usage: com_port_test.sh WINE_RUN WINESERVER TEST_EXE LINUX_QX WORK_DIR
set -eu
wine_run=$1 wineserver=$2 tests=$3 qx=$4 work=$5
rm -rf "$work"
mkdir -p "$work/dump"
link="$work/com1"
"$qx" simulate --link "$link" --modules 0,3,12 --dump "$work/dump" &
simulator=$!
trap 'kill $simulator 2>/dev/null || true; wait $simulator 2>/dev/null || true' EXIT
tries=0
until [ -e "$link" ]; do
  tries=$((tries + 1))
  if [ $tries -gt 200 ] || ! kill -0 $simulator 2>/dev/null; then
    echo "qx simulate made no link at $link" >&2
    exit 1
  fi
  sleep 0.05
done
# wine maps its COM ports from the registry when its server starts.
"$wine_run" reg add 'HKLM\Software\Wine\Ports' /v COM1 /d "$link" /f >/dev/null
# Nothing else runs under wine now: the server is ended and started again, persistent as the
# run's server was, so that it reads the new mapping.
export WINEPREFIX="$(dirname "$wine_run")/wine-prefix"
"$wineserver" -k >/dev/null 2>&1 || true
"$wineserver" -w >/dev/null 2>&1
"$wineserver" -p >/dev/null 2>&1 </dev/null
# Wine's services live as long as the server: started here, they hold no output of the test open.
"$wine_run" wineboot >/dev/null 2>&1 </dev/null || true
QX_TEST_COM_PORT=COM1 QX_TEST_DUMP_DIR="$work/dump" "$wine_run" "$tests"
