#!/bin/sh
# The real box_update in a real X server (Xvfb) with the virtual box and the
# real loaders: the window, DONE, the arrival, the script chosen by product
# string and version, the flash, the restart and the verdict. Screenshots of
# every stage land in OUT_DIR/screens/<case>/.
#   gui_e2e.sh BIN_DIR OUT_DIR [CASE...]   (all cases when none is named)
# Exit 77 (skipped) only when there is no Xvfb to run on.
set -u
bin=$(cd "$1" && pwd)
out=$2
shift 2
only=" $* "
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)

. "$here/gui_stage.sh"
gui_stage_start xdotool xclip import timeout

case_parent=  # a parent folder of the case's own, for paths of any name
expect_file() { [ -e "$folder/_tmp_/$1" ] || fail "$1 is missing"; }
expect_gone() { [ ! -e "$folder/_tmp_/$1" ] || fail "$1 was not deleted"; }

# A port of our own for each case, so that parallel tests never meet.
port_base=$(( 20000 + ($$ % 20000) ))

#   run_case NAME PRODUCT VERSION IMAGE [VIRTUAL_BOX_OPTIONS...]
run_case() {
  case=$1
  selected=yes
  if [ "$only" != "  " ] && [ "${only#* $case }" = "$only" ]; then selected=no; return; fi
  folder=$out/${case_parent:+$case_parent/}$case
  DRV_SHOTS=$out/screens/$case
  port_base=$((port_base + 1))
  echo "== $case"
  "$root/demo/lay_out.sh" "$bin" "$folder" virtual || { fail "lay-out"; return; }
  drv_run_update "$folder" "$port_base" "$2" "$3" "$4" ${5:+"$5"} ${6:+"$6"} ||
    fail "the update did not come to a verdict"
  printf '%s\n' "$DRV_TEXT" | sed 's/^/    | /'
  drv_stop_all
}

# Product "F HID Bootloader", version 0: _load_2_tmp.bat with the basic
# loader, judged by the marker it left as _load_Y.tmp.
run_case default-script "F HID Bootloader" 0 box_fw.v108.bin
expect_text " Y-ok ; Update successfully completed."
expect_text " You have applied this update"
expect_text "  https://"
printf '%s\n' "$DRV_TEXT" | grep -qF "Real box:" && fail "the first five lines were not removed"
expect_text "Verdict:"
expect_gone _load_Y.tmp
grep -q "result=match" "$folder/box_result.txt" 2>/dev/null || fail "the box did not get v108"
head -n 1 "$folder/_tmp_/_CheckHid.log" 2>/dev/null | grep -q "^ProductString->F HID Bootloader" ||
  fail "_CheckHid.log does not begin with the product string"

# A slow box (60 ms a report): in the middle of the flash the label under the
# text area shows the image and how far it is, read from the label itself.
DRV_MID_FLASH=yes
run_case mid-flash-progress "F HID Bootloader" 0 box_fw.v108.bin --pace-ms 60
DRV_MID_FLASH=no
[ "$selected" = yes ] && echo "    mid-flash label: $DRV_LABEL"
printf '%s\n' "$DRV_LABEL" | grep -qE '^box_fw\.v108\.bin · ([1-9]|[1-9][0-9]) %' ||
  fail "mid-flash label \"$DRV_LABEL\""
expect_text " Y-ok ; Update successfully completed."
[ "$DRV_END_LABEL" = "Update step ended: you may unplug the box." ] ||
  fail "after the script the label says \"$DRV_END_LABEL\""

# A folder whose path holds blanks, Cyrillic and Chinese letters: the same
# update, logs and verdict.
case_parent="Загрузки 下载/мой box"
run_case any-folder-name "F HID Bootloader" 0 box_fw.v108.bin
case_parent=
expect_text " Y-ok ; Update successfully completed."
grep -q "result=match" "$folder/box_result.txt" 2>/dev/null || fail "the box did not get v108"
expect_file HID_Send.log
expect_file HID_Load.log
expect_file HID_progress.txt

# Product "F HID-2 Bootloader", version -1: 1_load_2-2_tmp.bat, the previous
# firmware through flash_loader, judged by the load log, which is deleted.
run_case hid2-previous-version "F HID-2 Bootloader" -1 box_fw.v107.bin
expect_text "firmware: Y-ok ; Update successfully completed."
for log in HID_Load.log HID_Send.log HID_param.log; do expect_gone "$log"; done
expect_gone ../HID_Load.tmp
grep -q "result=match" "$folder/box_result.txt" 2>/dev/null || fail "the box did not get v107"

# Product "F KAVORIN #1", version 0: _load_3_tmp.bat writes the firmware twice,
# the box restarting in between; both passes are judged from the load log.
# The box acknowledges nothing here: the load log then holds exactly the
# lines of the two transfers (acknowledges would be logged between them).
run_case kavorin-two-passes "F KAVORIN #1" 0 box_fw.v108.bin --ack-limit 0
expect_text "firmware: Y-ok ;T-ok ; Update successfully completed."
expect_gone HID_Load.log
[ "$(grep -c "result=match" "$folder/box_result.txt" 2>/dev/null)" = 2 ] ||
  fail "the box did not get two clean passes"

# The box drops off the bus in the middle of the image: the verdict fails and
# everything the loader wrote stays for inspection.
run_case failing-flash "F HID Bootloader" 0 box_fw.v108.bin --vanish-after 2
expect_text " Y-?? ;"
printf '%s\n' "$DRV_TEXT" | grep -qF "Update successfully completed." && fail "a failure was called a success"
expect_text "Real box:"
for log in HID_Load.log HID_Send.log HID_param.log; do expect_file "$log"; done

# The script for the product is missing: the message box names it, and the
# window goes on without running anything.
case=missing-script
selected=yes
if [ "$only" != "  " ] && [ "${only#* $case }" = "$only" ]; then selected=no; fi
if [ "$selected" = yes ]; then
  echo "== $case"
  folder=$out/$case
  DRV_SHOTS=$out/screens/$case
  port_base=$((port_base + 1))
  "$root/demo/lay_out.sh" "$bin" "$folder" virtual && rm "$folder/_tmp_/_load_3_tmp.bat"
  (cd "$folder" && VIRTUAL_BOX_PORT=$port_base exec timeout 300 ./box_update) \
    >"$folder/box_update.log" 2>&1 &
  DRV_PIDS="$DRV_PIDS $!"
  if drv_wait_window "DOF Kavorin STM update" 20 && drv_wait_text "Firmware update" 15; then
    main_window=$DRV_WINDOW
    drv_click "$DRV_DONE_X" "$DRV_DONE_Y"
    drv_spawn "$folder/virtual_box.log" timeout 120 "$bin/virtual_box" --port "$port_base" \
      --device "572A:F KAVORIN #1" --events "$folder/_tmp_/virtual_box.events"
    if drv_wait_window "box_update" 20; then
      # Its text ("Not Exists File" and the script name) shows in the
      # screenshot; X offers no way to read a message box's label.
      mkdir -p "$DRV_SHOTS" && timeout 20 import -window root "$DRV_SHOTS/1-message.png"
      xdotool key Return
      sleep 0.5
      xdotool search --onlyvisible --name "^box_update" >/dev/null 2>&1 && fail "the message box stayed"
    else
      fail "no message box"
    fi
    DRV_WINDOW=$main_window
    [ "$(drv_title)" = "HID usb" ] || fail "title is \"$(drv_title)\""
    [ -e "$folder/_tmp_/HID_Send.log" ] && fail "a loader ran"
    drv_shot 2-after
  else
    fail "the window did not come up"
  fi
  drv_stop_all
fi

gui_stage_end GUI
