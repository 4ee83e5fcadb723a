#!/usr/bin/env bash
# The program as a native Wayland client: a headless weston compositor on a
# private runtime folder, the program started with QT_QPA_PLATFORM=wayland
# (no X server anywhere), its window's xdg toplevel seen in the protocol
# trace with its caption, and the program still running afterwards.
# Usage: test_wayland.sh PROGRAM PROVISION_TOOL SCHEMA
set -euo pipefail
program=$1 provision=$2 schema=$3
work=$(mktemp -d)
weston_pid="" pid=""
cleanup() {
  [ -n "$pid" ] && kill "$pid" 2>/dev/null && wait "$pid" 2>/dev/null || true
  [ -n "$weston_pid" ] && kill "$weston_pid" 2>/dev/null && wait "$weston_pid" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT
fail() { echo "FAIL: $*" >&2; echo "--- weston:" >&2; tail -20 "$work/weston.log" >&2 || true; exit 1; }

mkdir -m 700 "$work/run"
export XDG_RUNTIME_DIR="$work/run"
unset DISPLAY
weston --backend=headless-backend.so --socket=wayland-jiyin --idle-time=0 >"$work/weston.log" 2>&1 &
weston_pid=$!
for _ in $(seq 1 100); do [ -S "$work/run/wayland-jiyin" ] && break; sleep 0.1; done
[ -S "$work/run/wayland-jiyin" ] || fail "weston did not start"

"$provision" "$work/Data/Data.dll" "$schema" >/dev/null
WAYLAND_DISPLAY=wayland-jiyin QT_QPA_PLATFORM=wayland JIYIN_DATA_DIR="$work/Data" HOME="$work" \
  PULSE_SERVER=unix:/nonexistent WAYLAND_DEBUG=client ASAN_OPTIONS=detect_leaks=0 \
  "$program" >"$work/program.log" 2>&1 &
pid=$!
for _ in $(seq 1 100); do grep -q 'xdg_toplevel@[0-9]*\.set_title("霁音定时播放音乐软件' "$work/program.log" && break; sleep 0.1; done
grep -q 'xdg_toplevel@[0-9]*\.set_title("霁音定时播放音乐软件' "$work/program.log" \
  || fail "no Wayland toplevel with the caption: $(grep -v '^\[' "$work/program.log" | tail -5)"
sleep 3
kill -0 "$pid" 2>/dev/null || fail "the program ended under Wayland: $(grep -v '^\[' "$work/program.log" | tail -5)"
grep -q 'Protocol error' "$work/program.log" && fail "protocol error"
echo "PASS"
