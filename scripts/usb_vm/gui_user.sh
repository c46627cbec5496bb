#!/bin/sh
# One update in box_update's window as the user does it, on an Xvfb display
# of its own: the instructions, DONE, the box plugged in (FOLDER/plug-in is
# made; the box waits for it), the verdict. Screenshots in SHOTS; the text
# area's last text in FOLDER/window.txt; "stall notice seen at TIME" in
# FOLDER/stall.txt when the red notice under the progress label first showed;
# "notice beside the verdict" in FOLDER/note.txt when it shows with the verdict.
#   [GUI_UNTIL_NOTICE=1] gui_user.sh FOLDER SHOTS
set -u
folder=$1
DRV_SHOTS=$2
root=$(cd "$(dirname "$0")/../.." && pwd)
. "$root/demo/window_driver.sh"
trap 'drv_stop_all; drv_stop_xvfb' EXIT INT TERM
rm -f "$folder/window.txt" "$folder/stall.txt" "$folder/note.txt" "$folder/plug-in"
# Xvfb as drv_start_xvfb starts it, with the time an emulated CPU needs.
number_file=$folder/.display
rm -f "$number_file"
Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp -noreset 3>"$number_file" >"$folder/xvfb.log" 2>&1 &
DRV_XVFB_PID=$!
end=$(( $(date +%s) + 90 ))
until [ -s "$number_file" ] && DISPLAY=":$(head -n 1 "$number_file")" xdotool getdisplaygeometry >/dev/null 2>&1; do
  [ "$(date +%s)" -le "$end" ] && kill -0 "$DRV_XVFB_PID" 2>/dev/null || { drv_log "Xvfb did not start"; exit 1; }
  sleep 0.5
done
export DISPLAY=":$(head -n 1 "$number_file")"
(cd "$folder" && exec timeout 400 ./box_update) >"$folder/box_update.log" 2>&1 &
DRV_PIDS="$DRV_PIDS $!"
drv_wait_window "DOF Kavorin STM update" 60 || exit 1
drv_wait_text "Firmware update" 30 || exit 1
drv_shot 1-instructions
drv_click "$DRV_DONE_X" "$DRV_DONE_Y"
drv_wait_text "Put the box into its bootloader" 30 || exit 1
drv_shot 2-armed
touch "$folder/plug-in"
drv_wait_title "HID usb" 60 || exit 1
drv_shot 3-update
# How much of the notice line under the progress label is its red (#a00000): 0 for none.
red_notice() {
  convert "$1" -crop 600x20+16+419 +repage -fuzz 15% -fill black +opaque '#a00000' -fill white \
    -opaque '#a00000' -format '%[fx:mean]' info: 2>/dev/null
}
# Until the verdict: is the stall notice (red, #a00000) shown? It shows only
# while the script still runs, so it is looked for without a pause.
end=$(( $(date +%s) + 240 ))
verdict=
while [ "$(date +%s)" -le "$end" ]; do
  # Waiting for the notice alone, the probe is all the loop does, so that the
  # time it records is near the time the notice came.
  if [ -z "${GUI_UNTIL_NOTICE:-}" ] && drv_text | grep -qE 'Y-(ok|\?\?)'; then verdict=yes; break; fi
  if [ ! -e "$folder/stall.txt" ]; then
    probed=$(date +%s.%N)
    import -window "$DRV_WINDOW" "$folder/.probe.png" 2>/dev/null
    red=$(red_notice "$folder/.probe.png")
    case $red in ''|0) ;; *) echo "stall notice seen at $probed" >"$folder/stall.txt"; cp "$folder/.probe.png" "$DRV_SHOTS/3-stall.png" ;; esac
    # GUI_UNTIL_NOTICE=1: the notice is all that is asked; the run ends here.
    [ -e "$folder/stall.txt" ] && [ -n "${GUI_UNTIL_NOTICE:-}" ] && exit 0
    continue
  fi
  sleep 0.5
done
[ -n "$verdict" ] || { drv_log "no verdict within 240 s"; exit 1; }
sleep 0.5
drv_shot 4-verdict
drv_text >"$folder/window.txt"
import -window "$DRV_WINDOW" "$folder/.probe.png" 2>/dev/null
case $(red_notice "$folder/.probe.png") in ''|0) ;; *) echo "notice beside the verdict" >"$folder/note.txt" ;; esac
