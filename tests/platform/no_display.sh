#!/usr/bin/env bash
# The real program where no display can be reached: DISPLAY names an X server that does
# not exist and the platform is xcb. The toolkit's fatal error while it starts ends the
# program with status 1 and one "Error: ..." line on standard error, not an abort.
set -uo pipefail
dir="$(mktemp -d)"
trap 'rm -rf "$dir"' EXIT
mkdir -m 700 "$dir/run" "$dir/config"
cp "$1" "$dir/easelry"
# A display number with no server behind it.
display=77
while [ -e "/tmp/.X11-unix/X$display" ] || [ -e "/tmp/.X$display-lock" ]; do display=$((display + 1)); done
env -u WAYLAND_DISPLAY DISPLAY=":$display" QT_QPA_PLATFORM=xcb XDG_RUNTIME_DIR="$dir/run" \
  XDG_CONFIG_HOME="$dir/config" "$dir/easelry" >"$dir/out" 2>"$dir/err" </dev/null
status=$?
fail() { echo "$1"; echo "--- standard error:"; cat "$dir/err"; exit 1; }
[ "$status" = 1 ] || fail "the program ended with status $status, not 1"
grep -q '^Error: .\+' "$dir/err" || fail "no \"Error: ...\" line on standard error"
[ "$(grep -c '^Error: ' "$dir/err")" = 1 ] || fail "more than one \"Error: \" line"
echo "status 1: $(grep '^Error: ' "$dir/err")"
