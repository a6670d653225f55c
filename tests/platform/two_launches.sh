#!/usr/bin/env bash
# Two launches of the real program under Xvfb: the second hands over and ends with 0
# without a log line of its own; the first logs the request. Exit 77: no Xvfb here.
set -euo pipefail
. "$(dirname "$0")/xvfb_program.sh"
xvfb_program "$1"
first=""
cleanup() {
  [ -n "$first" ] && kill "$first" 2>/dev/null && wait "$first" 2>/dev/null || true
  rm -rf "$dir"
}
trap cleanup EXIT

cat > "$dir/launches.sh" <<'INNER'
set -u
cd "$1"
./easelry & first=$!
# Bounded waits: the first instance is up once its socket exists.
for _ in $(seq 1 300); do [ -S run/easelry/instance ] && break; sleep 0.1; done
timeout 60 ./easelry
echo "second: $?" > second.status
for _ in $(seq 1 300); do grep -q "A second launch asked for the window" data/app.log 2>/dev/null && break; sleep 0.1; done
kill "$first"; wait "$first" 2>/dev/null || true
INNER
# Its own first display number: two xvfb-run -a started together both take :99. No
# reset when the last client goes (see launch_during_exit.sh).
timeout 120 xvfb-run -a -n 141 -s "-screen 0 1280x1024x24 -noreset" bash "$dir/launches.sh" "$dir"

status="$(cat "$dir/second.status")"
[ "$status" = "second: 0" ] || { echo "the second launch ended with '$status'"; exit 1; }
starts="$(grep -c "Easelry 0.15.1 started" "$log" || true)"
[ "$starts" = "1" ] || { echo "expected one start line, found $starts"; cat "$log"; exit 1; }
asks="$(grep -c "\[INFO\] A second launch asked for the window" "$log" || true)"
[ "$asks" = "1" ] || { echo "expected one request line, found $asks"; cat "$log"; exit 1; }
echo "two launches: the second handed over and ended with 0; the first logged the request"
