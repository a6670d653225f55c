#!/usr/bin/env bash
# The real program under Xvfb, with a data folder of its own and no television. First it
# ends on the system's request (SIGTERM, which quits as Exit does) while idle, and the
# time to its end is printed. Then a launch 0.5 s after that request is not lost on the
# instance that is ending: the first ends, and one instance runs, with its window, and
# answers the next launch. Every wait is on what the programs do, bounded far beyond a
# working run; none decides the result by the clock. Exit 77: no Xvfb or xwininfo.
set -euo pipefail
command -v xwininfo >/dev/null || { echo "xwininfo is not installed (x11-utils)"; exit 77; }
. "$(dirname "$0")/xvfb_program.sh"
xvfb_program "$1"
trap 'rm -rf "$dir"' EXIT

cat > "$dir/launches.sh" <<'INNER'
set -u
cd "$1"
# Top-level windows of the program's class (Qt keeps a 1x1 helper without a class).
windows() { xwininfo -root -tree 2>/dev/null | grep -c '("easelry" "Easelry")' || true; }
has_window() { [ "$(windows)" -ge 1 ]; }
running() { kill -0 "$1" 2>/dev/null; }
ended() { ! running "$1"; }
# wait_until SECONDS COMMAND...: false when the bound passed first.
wait_until() {
  local until=$(( $(date +%s) + $1 )); shift
  until "$@"; do [ "$(date +%s)" -lt "$until" ] || return 1; sleep 0.05; done
}
fail() { echo "$1" > failure; for p in $(jobs -p); do kill -KILL "$p" 2>/dev/null; done; exit 0; }
ms() { date +%s%3N; }

# 1. An idle instance ends on the request.
./easelry & idle=$!
wait_until 120 has_window || fail "the first launch showed no window"
asked=$(ms)
kill -TERM "$idle"
wait "$idle"; status=$?
echo $(( $(ms) - asked )) > idle_exit.ms
[ "$status" = 0 ] || fail "the idle instance ended with $status"
wait_until 60 test "$(windows)" -eq 0 || fail "the idle instance's window stayed"

# 2. A launch 0.5 s after the request to end.
./easelry & first=$!
wait_until 120 has_window || fail "the launch before the request showed no window"
kill -TERM "$first"
sleep 0.5
./easelry & second=$!
wait_until 60 ended "$first" || fail "the instance asked to end did not end"
wait "$first"; status=$?
[ "$status" = 0 ] || fail "the instance asked to end ended with $status"
wait_until 120 has_window || fail "the launch during the end showed no window"
running "$second" || fail "the launch during the end did not keep running"
# A window of the instance that just ended can still be listed while the server
# lets it go: the count settles on one.
wait_until 60 test "$(windows)" -eq 1 || fail "expected one window, found $(windows)"
# It is the first instance now: the next launch hands over to it and ends.
timeout 60 ./easelry; status=$?
[ "$status" = 0 ] || fail "the next launch ended with $status"
wait_until 60 grep -q "A second launch asked for the window" data/app.log || fail "the next launch was not answered"
running "$second" || fail "the instance ended after the next launch"
kill -TERM "$second"; wait "$second" 2>/dev/null || true
echo passed > result
INNER
# Its own first display number: two xvfb-run -a started together both take :99. No
# reset when the last client goes: a launch right after an instance ended would
# otherwise find the server regenerating and fail to connect.
timeout 400 xvfb-run -a -n 171 -s "-screen 0 1280x1024x24 -noreset" bash "$dir/launches.sh" "$dir" || true

[ -f "$dir/failure" ] && { echo "$(cat "$dir/failure")"; cat "$log" 2>/dev/null; exit 1; }
[ -f "$dir/result" ] || { echo "the launches did not finish"; cat "$log" 2>/dev/null; exit 1; }
starts="$(grep -c "\[INFO\] Easelry .* started" "$log" || true)"
[ "$starts" = "3" ] || { echo "expected three start lines, found $starts"; cat "$log"; exit 1; }
if grep -q "still busy at exit" "$log"; then echo "shut-down waited for an idle worker"; cat "$log"; exit 1; fi
echo "idle exit: $(cat "$dir/idle_exit.ms") ms from the request to the end of the process"
echo "launch during exit: the first ended with 0, the second runs with its window and answers the next launch"
