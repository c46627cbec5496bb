# The set-up the window's end-to-end scripts share. Source it once `bin` (the
# programs) and `out` (a folder the script may empty) are set, then call
#   gui_stage_start TOOL...
# which checks the tools, empties `out` and starts an X server of the
# script's own; on exit it is stopped together with every program the window
# driver started. gui_stage_end WHAT reports the checks and exits 1 when one
# failed.
. "$root/demo/window_driver.sh"

failures=0
selected=yes  # set to no while a case that was not asked for is passed over
DRV_TEXT=
case=
folder=
fail() { [ "$selected" = no ] && return; echo "FAIL [$case]: $*"; failures=$((failures + 1)); }
expect_text() { printf '%s\n' "$DRV_TEXT" | grep -qF -- "$1" || fail "text lacks \"$1\""; }

gui_stage_start() {
  drv_require "$@"
  DRV_BIN=$bin
  trap "drv_stop_all; drv_stop_xvfb" EXIT INT TERM
  rm -rf "$out"
  mkdir -p "$out"
  drv_start_xvfb || exit 1
}

gui_stage_end() {
  echo "screenshots: $out/screens"
  if [ "$failures" -gt 0 ]; then
    echo "$failures check(s) failed"
    exit 1
  fi
  echo "all $1 checks passed"
}
