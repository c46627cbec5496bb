# Both loaders end to end under Wine: started by a .bat script as the update
# scripts start them, binding the virtual box's HIDcontrol.dll beside them,
# against a virtual box served on the loopback interface. Sourced by
# scripts/test.d/wine.sh; uses its fail, start_box and stop_box.
#   loaders_e2e BIN_DIR SCRATCH
loaders_e2e() {
  local bin=$1 work=$2/loaders
  mkdir -p "$work/_tmp_"
  cp "$bin/flash_loader.exe" "$bin/flash_loader_basic.exe" "$bin/HIDcontrol.dll" "$work/_tmp_/"
  head -c 5000 /dev/urandom > "$work/_tmp_/fw.bin"

  # flash_loader: an empty "" pair is passed over, quotes are removed.
  printf '@echo off\r\nflash_loader.exe "" E,1,2,3 "fw.bin"\r\n' > "$work/_tmp_/run.bat"
  start_box "$work" --expect "$work/_tmp_/fw.bin" --exit-after-image
  (cd "$work/_tmp_" && timeout "$(limit 120)" wine cmd /c run.bat) || fail "flash_loader script did not end"
  stop_box || fail "virtual box: flash_loader's image does not match"
  grep -qx '1 E,1,2,3 ParamCount=2' "$work/_tmp_/HID_param.log" &&
    grep -qx '2 fw.bin ParamCount=2' "$work/_tmp_/HID_param.log" ||
    fail "flash_loader split its command line wrongly: $(cat "$work/_tmp_/HID_param.log")"
  grep -q '^STOP_LOAD  << ' "$work/_tmp_/HID_Load.log" || fail "flash_loader logged no end of load"
  grep -q 'Flash Done !' "$work/_tmp_/HID_Load.tmp" || fail "flash_loader wrote no marker"

  # flash_loader_basic: one block per acknowledge, marker in the parent folder.
  printf '@echo off\r\nflash_loader_basic.exe fw.bin\r\n' > "$work/_tmp_/run_basic.bat"
  rm -f "$work/HID_Load.tmp"
  start_box "$work" --expect "$work/_tmp_/fw.bin" --exit-after-image
  (cd "$work/_tmp_" && timeout "$(limit 120)" wine cmd /c run_basic.bat) ||
    fail "flash_loader_basic script did not end"
  stop_box || fail "virtual box: flash_loader_basic's image does not match"
  grep -q 'Flash Done !' "$work/HID_Load.tmp" || fail "flash_loader_basic wrote no marker in ..\\"

  # Without its library beside it a loader does not start, and says what is
  # missing; one in the working folder is never taken instead. Which library
  # it is does not matter here: emulated, where each start takes minutes,
  # LOADERS_E2E_LIBRARY_ONLY=1 leaves this to the other run.
  [ "${LOADERS_E2E_LIBRARY_ONLY:-}" = 1 ] && return
  mkdir -p "$work/bare" "$work/elsewhere"
  cp "$bin/flash_loader.exe" "$work/bare/"
  cp "$bin/HIDcontrol.dll" "$work/elsewhere/"
  local status=0
  (cd "$work/elsewhere" && timeout "$(limit 120)" wine ../bare/flash_loader.exe E5 > out.txt 2>&1) ||
    status=$?
  [ "$status" != 0 ] && grep -q 'HIDcontrol.dll' "$work/elsewhere/out.txt" ||
    fail "a loader without HIDcontrol.dll must refuse to start naming it (status $status)"
  [ ! -e "$work/elsewhere/HID_Send.log" ] || fail "a loader without its library wrote a log"
}
