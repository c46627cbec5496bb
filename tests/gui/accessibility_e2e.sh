#!/bin/sh
# box_update's window read through accessibility (AT-SPI), as a screen reader
# reads it: a real X server (Xvfb), a D-Bus session of the test's own with the
# AT-SPI registry in it, and Qt's accessibility switched on.
#   accessibility_e2e.sh BIN_DIR OUT_DIR
# Exit 77 (skipped) only when there is no Xvfb to run on.
set -u
bin=$(cd "$1" && pwd)
out=$2
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)

. "$here/gui_stage.sh"
# The system's Python, which has the GObject bindings (another python3 may
# come first on PATH).
python=/usr/bin/python3
gui_stage_start dbus-run-session xdotool timeout "$python"
"$python" -c "import gi; gi.require_version('Atspi', '2.0')" 2>/dev/null ||
  { echo "FAIL: AT-SPI's Python bindings are missing (scripts/install_deps.sh)"; exit 1; }
"$root/demo/lay_out.sh" "$bin" "$out/folder" virtual || { echo "FAIL: lay-out"; exit 1; }
# dbus-run-session ends the session's bus, the AT-SPI bus and the registry
# with the check.
timeout 90 dbus-run-session -- "$python" "$here/accessible_window.py" "$out/folder" 2>"$out/dbus.log"
