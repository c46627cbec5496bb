#!/bin/sh
# box_update as a user with a real box runs it on Linux, with the box played by
# usb_kernel_box: the real-USB libHIDcontrol.so in _tmp_, the box arriving as
# an emulated kernel device (sysfs, /dev/hidraw0, udev "add" and "bind"), the
# update script and the loader flashing through hidraw, the removal uevent
# and the verdict. Screenshots land in OUT_DIR/screens/<case>/.
#   gui_usb_kernel.sh BIN_DIR OUT_DIR
# Exit 77 (skipped) only when Xvfb or umockdev is not installed.
set -u
bin=$(cd "$1" && pwd)
out=$2
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)

. "$root/tests/gui/gui_stage.sh"
if ! command -v umockdev-wrapper >/dev/null 2>&1; then
  echo "SKIPPED: umockdev-wrapper is not installed (Debian package umockdev)"
  exit 77
fi
[ -x "$bin/usb_kernel_box" ] && [ -f "$bin/usb/libHIDcontrol.so" ] ||
  { echo "FAIL: usb_kernel_box or usb/libHIDcontrol.so is not built in $bin"; exit 1; }
gui_stage_start xdotool xclip import timeout

# One update: the window starts under the box, DONE is pressed, the box is
# plugged in, the verdict appears; then the window is closed and the box
# reports what it received in FOLDER/box_result.txt.
#   run_update NAME [BOX_OPTIONS...]
run_update() {
  case=$1
  shift
  folder=$out/$case
  DRV_SHOTS=$out/screens/$case
  echo "== $case"
  "$root/demo/lay_out.sh" "$bin" "$folder" usb || { fail "lay-out"; return 1; }
  (cd "$folder" && exec timeout 300 "$bin/usb_kernel_box" --arrive-when "$folder/plug-in" \
     --device "572A:F HID Bootloader" --expect "$folder/_tmp_/box_fw.v108.bin" \
     --result "$folder/box_result.txt" --pace-ms 10 "$@" -- ./box_update) \
    >"$folder/box_update.log" 2>&1 &
  DRV_PIDS="$DRV_PIDS $!"
  drv_wait_window "DOF Kavorin STM update" 20 || { fail "no window"; return 1; }
  drv_wait_text "Firmware update" 15 || { fail "no instructions"; return 1; }
  drv_shot 1-instructions
  drv_click "$DRV_DONE_X" "$DRV_DONE_Y"
  drv_wait_text "Put the box into its bootloader" 10 || { fail "DONE did not arm"; return 1; }
  drv_shot 2-armed
  touch "$folder/plug-in"
  drv_wait_title "HID usb" 20 || { fail "the arrival was not heard through udev"; return 1; }
  drv_shot 3-update
  drv_wait_text_re 'Y-(ok|\?\?)' 120 || { fail "no verdict"; return 1; }
  sleep 0.5
  drv_shot 4-verdict
  DRV_TEXT=$(drv_text)
  printf '%s\n' "$DRV_TEXT" | sed 's/^/    | /'
  drv_stop_all
  sed 's/^/    box: /' "$folder/box_result.txt" 2>/dev/null
  return 0
}

# The whole road: "bind" starts the script, flash_loader_basic writes the image
# through hidraw, the box restarts ("remove"), and the update succeeds.
if run_update bind-flash-remove; then
  expect_text " Y-ok ; Update successfully completed."
  grep -q "result=match" "$folder/box_result.txt" 2>/dev/null || fail "the box did not get the image whole"
  head -n 1 "$folder/_tmp_/_CheckHid.log" 2>/dev/null | grep -q "^ProductString->F HID Bootloader" ||
    fail "_CheckHid.log does not name the bootloader the library found"
  [ ! -e "$folder/_tmp_/virtual_box.events" ] || fail "the virtual box's event file was used"
fi

# The box is unplugged in the middle of the image: the failure verdict, and
# the loader's files stay for inspection.
if run_update unplugged-mid-image --vanish-after 2; then
  expect_text " Y-?? ;"
  printf '%s\n' "$DRV_TEXT" | grep -qF "Update successfully completed." && fail "a failure was called a success"
  grep -q "result=incomplete" "$folder/box_result.txt" 2>/dev/null || fail "the box did not see a cut image"
  for log in HID_Load.log HID_Send.log HID_param.log; do
    [ -e "$folder/_tmp_/$log" ] || fail "$log is missing"
  done
fi

gui_stage_end "real-USB GUI"
