#!/usr/bin/env bash
# on_a_display.sh PROGRAM FILTER: the GoogleTest cases of PROGRAM that FILTER names, run
# on an X server (Xvfb, whose OpenGL is a software rasterizer) instead of offscreen,
# with a runtime folder of their own. Exit 77 (skipped): no Xvfb here.
set -euo pipefail
command -v xvfb-run >/dev/null || { echo "xvfb-run is not installed"; exit 77; }
dir="$(mktemp -d)"
trap 'rm -rf "$dir"' EXIT
mkdir -m 700 "$dir/run"
export XDG_RUNTIME_DIR="$dir/run" QT_QPA_PLATFORM=xcb
# Its own first display number: two xvfb-run -a started together both take :99.
out="$dir/out"
status=0
timeout 150 xvfb-run -a -n 151 -s "-screen 0 1280x1024x24" "$1" --gtest_filter="$2" >"$out" 2>&1 || status=$?
cat "$out"
[ "$status" = 0 ] || exit "$status"
# A case that skipped itself did not run on the X server.
if grep -q '^\[  SKIPPED \]' "$out"; then echo "a case was skipped on the X server"; exit 1; fi
grep -Eq '^\[  PASSED  \] [1-9]' "$out" || { echo "no case ran"; exit 1; }
