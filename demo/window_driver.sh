# Drives box_update's window on an X display the way a person would: it finds
# the window, clicks, reads the text area through the clipboard (select all,
# copy) and takes screenshots. Read with "." by the demo and the GUI test;
# needs xdotool, xclip and ImageMagick's import. Every wait has a time limit.
#
# Set before use: DRV_SHOTS (folder for screenshots).

DRV_WINDOW=
DRV_PIDS=
DRV_LABEL=
DRV_END_LABEL=

drv_log() { printf '%s\n' "$*" >&2; }

# For the GUI tests: exits 77 (skipped) where there is no Xvfb to run on, and
# 1 naming the first of the tools a test needs that is missing.
#   drv_require TOOL...
drv_require() {
  command -v Xvfb >/dev/null 2>&1 || { echo "SKIPPED: Xvfb is not installed"; exit 77; }
  for _tool in "$@"; do
    command -v "$_tool" >/dev/null 2>&1 || { echo "FAIL: $_tool is missing (scripts/install_deps.sh)"; exit 1; }
  done
}

# Starts a command in the background and remembers its process id for
# drv_stop_all. Its output goes to the file given first.
#   drv_spawn LOGFILE COMMAND...
drv_spawn() {
  _log=$1; shift
  "$@" >"$_log" 2>&1 &
  DRV_LAST_PID=$!
  DRV_PIDS="$DRV_PIDS $DRV_LAST_PID"
}

drv_stop_all() {
  for _pid in $DRV_PIDS; do kill "$_pid" 2>/dev/null || true; done
  for _pid in $DRV_PIDS; do wait "$_pid" 2>/dev/null || true; done
  DRV_PIDS=
}

# Waits until a window whose title starts with TEXT is shown; sets DRV_WINDOW.
#   drv_wait_window TEXT SECONDS
drv_wait_window() {
  _end=$(( $(date +%s) + $2 ))
  while [ "$(date +%s)" -le "$_end" ]; do
    DRV_WINDOW=$(xdotool search --onlyvisible --name "^$1" 2>/dev/null | tail -n 1)
    [ -n "$DRV_WINDOW" ] && return 0
    sleep 0.2
  done
  drv_log "no window titled \"$1...\" within $2 s"
  return 1
}

drv_title() { xdotool getwindowname "$DRV_WINDOW" 2>/dev/null; }

# Clicks at a point of the window's client area.
drv_click() {
  xdotool mousemove --window "$DRV_WINDOW" "$1" "$2" click 1
  sleep 0.3
}

# Prints the text area's whole text (it lies at the top of the window).
drv_text() {
  # xclip stays behind to own the selection until someone else takes it; it
  # must not keep our output open, or a reader waiting for its end (a pipe,
  # $(...)) would wait for ever when the window copies nothing (while it
  # ignores input during a script run).
  printf '' | timeout 5 xclip -selection clipboard >/dev/null 2>&1
  xdotool mousemove --window "$DRV_WINDOW" 300 120 click 1 key ctrl+a key ctrl+c 2>/dev/null
  sleep 0.2
  timeout 5 xclip -o -selection clipboard 2>/dev/null
  # The selection goes again (a second click would be a double click), so
  # that screenshots show none.
  xdotool key Right 2>/dev/null
}

# Waits until the text area holds TEXT.
#   drv_wait_text TEXT SECONDS
drv_wait_text() {
  _end=$(( $(date +%s) + $2 ))
  while [ "$(date +%s)" -le "$_end" ]; do
    drv_text | grep -qF -- "$1" && return 0
    sleep 0.5
  done
  drv_log "the text area did not show \"$1\" within $2 s; it holds:"
  drv_text | sed 's/^/    /' >&2
  return 1
}

# Waits until the window title holds TEXT.
drv_wait_title() {
  _end=$(( $(date +%s) + $2 ))
  while [ "$(date +%s)" -le "$_end" ]; do
    drv_title | grep -qF -- "$1" && return 0
    sleep 0.2
  done
  drv_log "the title did not become \"$1\" within $2 s (it is \"$(drv_title)\")"
  return 1
}

# Saves a screenshot of the window as DRV_SHOTS/NAME.png.
drv_shot() {
  mkdir -p "$DRV_SHOTS"
  timeout 20 import -window "$DRV_WINDOW" "$DRV_SHOTS/$1.png" 2>/dev/null ||
    drv_log "screenshot $1 failed"
}

drv_stop_xvfb() {
  if [ -n "${DRV_XVFB_PID:-}" ]; then
    kill "$DRV_XVFB_PID" 2>/dev/null || true
    wait "$DRV_XVFB_PID" 2>/dev/null || true
    DRV_XVFB_PID=
  fi
}

# Starts Xvfb (-noreset: a server that resets when its last client leaves
# refuses connections for a moment, so the probe below could make the
# window fail to connect) on a display it finds free itself (other X servers may come
# and go beside it) and sets DISPLAY; false when it does not come up in 10 s.
# drv_stop_xvfb ends it.
drv_start_xvfb() {
  _number_file=$(mktemp)
  Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp -noreset 3>"$_number_file" >/dev/null 2>&1 &
  DRV_XVFB_PID=$!
  _end=$(( $(date +%s) + 10 ))
  while [ "$(date +%s)" -le "$_end" ]; do
    if [ -s "$_number_file" ] && kill -0 "$DRV_XVFB_PID" 2>/dev/null; then
      export DISPLAY=":$(head -n 1 "$_number_file")"
      xdotool getdisplaygeometry >/dev/null 2>&1 && { rm -f "$_number_file"; return 0; }
    fi
    sleep 0.2
  done
  rm -f "$_number_file"
  drv_log "Xvfb did not start"
  return 1
}

# Positions of the window's controls (client coordinates, centres).
DRV_DONE_X=325
DRV_DONE_Y=396
DRV_VERSION_1_X=136
DRV_VERSION_1_Y=396

# Prints the progress label's text: a triple click selects it, and X's
# primary selection gives it (the label is selectable).
DRV_LABEL_X=300
DRV_LABEL_Y=373
drv_label() {
  printf '' | timeout 5 xclip -selection primary >/dev/null 2>&1
  xdotool mousemove --window "$DRV_WINDOW" "$DRV_LABEL_X" "$DRV_LABEL_Y" \
    click --repeat 3 --delay 60 1 2>/dev/null
  sleep 0.1
  timeout 5 xclip -o -selection primary 2>/dev/null
}

# Waits until the progress label shows a percentage between 1 and 99, then
# takes the screenshot NAME; sets DRV_LABEL to the label's text.
#   drv_wait_mid_flash NAME SECONDS
drv_wait_mid_flash() {
  _end=$(( $(date +%s) + $2 ))
  while [ "$(date +%s)" -le "$_end" ]; do
    DRV_LABEL=$(drv_label)
    if printf '%s\n' "$DRV_LABEL" | grep -qE ' ([1-9]|[1-9][0-9]) % '; then
      drv_shot "$1"
      return 0
    fi
    sleep 0.2
  done
  drv_log "the progress label showed no percentage between 1 and 99 within $2 s (last: \"$DRV_LABEL\")"
  return 1
}

# Waits until the text area matches the extended regular expression RE.
drv_wait_text_re() {
  _end=$(( $(date +%s) + $2 ))
  while [ "$(date +%s)" -le "$_end" ]; do
    drv_text | grep -qE -- "$1" && return 0
    sleep 0.5
  done
  drv_log "the text area did not match /$1/ within $2 s; it holds:"
  drv_text | sed 's/^/    /' >&2
  return 1
}

# One update in a laid-out demo folder, as a person does it: the window
# starts, (version -1 is chosen,) DONE is pressed, the virtual box enters its
# bootloader, the script runs, the box restarts, the verdict appears.
# Screenshots: 1-instructions, 2-armed, 3-update, 4-verdict in DRV_SHOTS;
# with DRV_MID_FLASH=yes also 3-mid-flash, once the progress label shows a
# percentage between 1 and 99 (its text in DRV_LABEL; the update then fails
# when it never does), and the label's last text in DRV_END_LABEL.
# Sets DRV_TEXT to the text area's final text. The window's and the box's own
# output go to box_update.log and virtual_box.log, the box's transfer results
# to box_result.txt, all in DRV_SIDE (default FOLDER; a signed package's
# window refuses any file its maker did not sign, so keep them out of it).
#   drv_run_update FOLDER PORT PRODUCT VERSION IMAGE [VIRTUAL_BOX_OPTIONS...]
drv_run_update() {
  _folder=$1 _port=$2 _product=$3 _version=$4 _image=$5
  shift 5
  _side=${DRV_SIDE:-$_folder}
  rm -f "$_folder/_tmp_/virtual_box.events" "$_side/box_result.txt"
  DRV_TEXT=
  # The virtual box's HID library finds the box on this loopback port.
  (cd "$_folder" && VIRTUAL_BOX_PORT=$_port exec timeout 300 ./box_update) \
    >"$_side/box_update.log" 2>&1 &
  DRV_PIDS="$DRV_PIDS $!"
  drv_wait_window "DOF Kavorin STM update" 20 || return 1
  drv_wait_text "Firmware update" 15 || return 1
  drv_shot 1-instructions
  if [ "$_version" = "-1" ]; then drv_click "$DRV_VERSION_1_X" "$DRV_VERSION_1_Y"; fi
  drv_click "$DRV_DONE_X" "$DRV_DONE_Y"
  drv_wait_text "Put the box into its bootloader" 10 || return 1
  drv_shot 2-armed
  drv_spawn "$_side/virtual_box.log" timeout 240 "$DRV_BIN/virtual_box" --port "$_port" \
    --device "572A:$_product" --expect "$_folder/_tmp_/$_image" \
    --events "$_folder/_tmp_/virtual_box.events" --result "$_side/box_result.txt" \
    --pace-ms 10 "$@"
  drv_wait_title "HID usb" 20 || return 1
  drv_shot 3-update
  if [ "${DRV_MID_FLASH:-no}" = yes ]; then drv_wait_mid_flash 3-mid-flash 60 || return 1; fi
  drv_wait_text_re 'Y-(ok|\?\?)' 120 || return 1
  sleep 0.5
  drv_shot 4-verdict
  DRV_TEXT=$(drv_text)
  if [ "${DRV_MID_FLASH:-no}" = yes ]; then DRV_END_LABEL=$(drv_label); fi
}
