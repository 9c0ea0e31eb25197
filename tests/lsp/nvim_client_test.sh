#!/usr/bin/env bash
# Runs Neovim headless with its built-in LSP client and the README's configuration against
# `qx lsp` on a Windows-1250 program with a mistake, and compares what Neovim reports.
# Usage: nvim_client_test.sh QX_BINARY SOURCE_DIR [NVIM]
set -euo pipefail
qx="$1"
source_dir="$2"
nvim="${3:-nvim}"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

mkdir -p "$work/bin"
ln -s "$qx" "$work/bin/qx"
export PATH="$work/bin:$PATH"

# The README's lines for Neovim: the one lua block of the file.
awk '/^```lua$/ { inside = 1; next } /^```$/ { inside = 0 } inside' \
  "$source_dir/README.md" >"$work/config.lua"
grep -q 'qx' "$work/config.lua" || { echo "no Neovim configuration in README.md" >&2; exit 1; }

# Windows-1250 (ś is 9C, ł B3), indented by no-break spaces (A0) on line 6; line 4 has a
# compile error, line 9 waits for a message no module sends ("G0" for "GO"), line 11 is left
# empty for the completion.
printf '%% Przeno\x9cnik: modu\xb3 0 podaje, modu\xb3 1 zdejmuje\r\n'\
'#feed=120.5\r\n'\
'CfgDriver(0,16)\r\n'\
'SetVmax(0,2000)\r\n'\
'MotorEnable(0)\r\n'\
'\xa0\xa0Label(0,LOOP)\r\n'\
'SetVdest(0,feed)\r\n'\
'WaitInput(0,1,on)\r\n'\
'WaitMsg(0,G0)\r\n'\
'Jump(0,LOOP)\r\n'\
'\r\n'\
'SendMsg(1,GO)\r\n'\
'End(1)\r\n' >"$work/conveyor.qx"

status=0
QX_CONFIG="$work/config.lua" QX_PROGRAM="$work/conveyor.qx" QX_RESULT="$work/result.txt" \
  HOME="$work" XDG_STATE_HOME="$work/state" XDG_DATA_HOME="$work/data" \
  "$nvim" --headless --clean -c "luafile $source_dir/tests/lsp/nvim_client.lua" \
  </dev/null >"$work/nvim.out" 2>&1 || status=$?

cat >"$work/expected.txt" <<'EXPECTED'
fileencoding=cp1250
line1=% Przenośnik: moduł 0 podaje, moduł 1 zdejmuje
diagnostic=3:0-3:15 severity 1 code 57 qx: error 57: value out of range
completion_item=SetVmax() | SetVmax(A,B)  A - Adres Quexa/silnika [0:15]  B - Prędkość maksymalna [0.3 : 1500.0]
completed_line=SetVmax()
definition=6:12
definition_text=LOOP)
finding=8:0-8:13 severity 2 code nil qx: module 0 waits for message "G0" that no module sends (did you mean "GO"?)
finding=11:0-11:13 severity 3 code nil qx: message "GO" is sent but no other module waits for it or tests it
EXPECTED
if [ "$status" -ne 0 ] || ! diff -u "$work/expected.txt" "$work/result.txt"; then
  echo "nvim exited with $status; its output:" >&2
  cat "$work/nvim.out" >&2
  cat "$work/result.txt" >&2 2>/dev/null || true
  exit 1
fi
echo "Neovim reported what was expected"
