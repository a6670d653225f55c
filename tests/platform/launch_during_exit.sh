#!/usr/bin/env bash
# The real program under Xvfb ends on the system's request (SIGTERM, which quits as
# Exit does), and a second launch 0.5 s later is not lost on the instance that is
# ending: afterwards one instance runs, with its window on screen, and the first ended
# without sitting out its wait for the worker. Exit 77: no Xvfb or xwininfo here.
set -euo pipefail
command -v xwininfo >/dev/null || { echo "xwininfo is not installed (x11-utils)"; exit 77; }
. "$(dirname "$0")/xvfb_program.sh"
xvfb_program "$1"
trap 'rm -rf "$dir"' EXIT

cat > "$dir/launches.sh" <<'INNER'
set -u
cd "$1"
# Top-level windows of the program's class (Qt keeps a 1x1 helper of the same name).
windows() { xwininfo -root -tree 2>/dev/null | grep -c '("easelry" "Easelry")' || true; }
# Bounded waits throughout; none is reached when the program works.
./easelry & first=$!
for _ in $(seq 1 400); do [ "$(windows)" -ge 1 ] && break; sleep 0.1; done
kill -TERM "$first"
sleep 0.5
./easelry & second=$!
for _ in $(seq 1 400); do kill -0 "$first" 2>/dev/null || break; sleep 0.1; done
wait "$first"; echo "$?" > first.status
for _ in $(seq 1 400); do [ "$(windows)" -ge 1 ] && break; sleep 0.1; done
kill -0 "$second" 2>/dev/null && echo running > second.status
windows > windows.count
kill -TERM "$second"; wait "$second" 2>/dev/null || true
INNER
timeout 170 xvfb-run -a bash "$dir/launches.sh" "$dir"

[ "$(cat "$dir/first.status")" = "0" ] || { echo "the first instance ended with $(cat "$dir/first.status")"; cat "$log"; exit 1; }
[ -f "$dir/second.status" ] || { echo "the second launch did not keep running"; cat "$log"; exit 1; }
[ "$(cat "$dir/windows.count")" = "1" ] || { echo "expected one window, found $(cat "$dir/windows.count")"; exit 1; }
starts="$(grep -c "Easelry 0.15.1 started" "$log" || true)"
[ "$starts" = "2" ] || { echo "expected two start lines, found $starts"; cat "$log"; exit 1; }
if grep -q "still busy at exit" "$log"; then echo "shut-down waited for an idle worker"; cat "$log"; exit 1; fi
echo "launch during exit: the first ended with 0, the second runs with its window"
