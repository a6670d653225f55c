# Sourced by the tests that run the real program under Xvfb. xvfb_program PROGRAM:
# a copy of the program in a new temporary folder ($dir, the caller removes it) with
# runtime and config folders of its own (exported), its data folder beside it ($log:
# its app.log), shown on the X server whatever platform the test run chose for the
# others. Exits 77 (skipped) when Xvfb is not installed.
xvfb_program() {
  command -v xvfb-run >/dev/null || { echo "xvfb-run is not installed"; exit 77; }
  dir="$(mktemp -d)"
  mkdir -m 700 "$dir/run" "$dir/config"
  cp "$1" "$dir/easelry"
  export XDG_RUNTIME_DIR="$dir/run" XDG_CONFIG_HOME="$dir/config" QT_QPA_PLATFORM=xcb
  log="$dir/data/app.log"
}
