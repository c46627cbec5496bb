# Shared steps of the update scripts, read by them with ".": run a loader on
# one image and leave what box_update judges the update by.

# The basic loader, one block per acknowledge; its completion marker lands in
# the parent folder and is kept here under the name box_update reads.
#   flash_to_marker IMAGE MARKER
flash_to_marker() {
  rm -f ../HID_Load.tmp "$2"
  ./flash_loader_basic "$1"
  if [ -f ../HID_Load.tmp ]; then mv ../HID_Load.tmp "$2"; fi
}

# After a complete image the box restarts: let it leave the bus, so that the
# next loader run does not meet the bootloader that is leaving; that loader's
# search then waits for the box to come back.
pause_for_restart() {
  sleep 2
}

# The flash loader, one image per run; box_update judges its load log, whose
# lines 1 and 2 belong to the first image and lines 3 and 4 to the second.
#   flash_to_log IMAGE...
flash_to_log() {
  rm -f HID_Load.log HID_Send.log HID_param.log HID_Load.tmp
  pass=0
  for image in "$@"; do
    if [ "$pass" -gt 0 ]; then pause_for_restart; fi
    ./flash_loader E,1,0,0 "$image"
    pass=$((pass + 1))
  done
}
