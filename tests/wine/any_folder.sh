# The Windows programs in a folder whose path holds blanks, Cyrillic and
# Chinese letters, none of which the ANSI code page of most systems holds:
# both loaders end to end, a reader polling the progress file without pause
# beside flash_loader, and one whole update through box_update's window.
# Sourced by scripts/test.d/wine.sh; uses its fail, limit, wait_for, start_box
# and stop_box.
#   any_folder_runs BIN_DIR ARCH SCRATCH PACKAGE_FOLDER SHOTS
any_folder_runs() {
  local bin=$1 arch=$2 where="$3/Загрузки 下载/мой box" package=$4 shots=$5
  mkdir -p "$where"
  loaders_e2e "$bin" "$where"
  any_folder_progress_poll "$bin" "$where/poll"
  any_folder_update "$bin" "$arch" "$where/update" "$package" "$shots"
}

# The final record always arrives and no record is kept from arriving: the
# poller sees the progress grow, whole every time, up to the completion.
any_folder_progress_poll() {  # bin, folder
  local bin=$1 work=$2/_tmp_
  mkdir -p "$work"
  cp "$bin/flash_loader.exe" "$bin/HIDcontrol.dll" "$bin/progress_poll.exe" "$work/"
  head -c 200000 /dev/urandom > "$work/fw.bin"
  start_box "$2" --expect "$work/fw.bin" --exit-after-image
  (cd "$work" && timeout "$(limit 150)" wine progress_poll.exe) &
  local poller=$!
  (cd "$work" && timeout "$(limit 120)" wine flash_loader.exe fw.bin) || fail "flash_loader beside a poller did not end"
  stop_box || fail "virtual box: the image sent beside a poller does not match"
  touch "$work/poll.stop"
  wait "$poller" || fail "the progress poller failed"
  # 196 blocks of 1024 bytes; the last record is the completion.
  awk 'BEGIN { last = -1; bad = 0 }
       /^reads / { reads = $2; next }
       $0 == "torn" || $1 < last { bad = 1 }
       { last = $1; final = $0; n++ }
       END { exit !(bad == 0 && final == "200704 200704 1" && n >= 3 && reads > 0) }' "$work/poll.txt" ||
    fail "a reader polling without pause kept records from arriving: $(tr '\n' ' ' < "$work/poll.txt")"
  [ ! -e "$work/HID_progress.tmp" ] || fail "flash_loader left its temporary progress file"
}

# The demo's package, copied into the folder: the update, its logs and
# progress file, and the verdict.
any_folder_update() {  # bin, arch, folder, package folder, shots
  local demo=$3
  cp -a "$4" "$demo"
  cp "$1/box_update_flow.exe" "$demo/"
  touch "$demo/mid_flash.shot"  # no screenshot is waited for in the middle
  # A slow box, as the flow wants to see the label in the middle of the flash.
  start_box "$demo" --expect "$demo/_tmp_/box_fw.v108.bin" --exit-after-image --pace-ms 40
  (cd "$demo" && timeout "$(limit 180)" wine explorer /desktop=anyfolder,1100x760 box_update_flow.exe 3000) &
  local flow=$!
  wait_for 180 "the update's result ($demo/flow_result.txt)" grep -q '^FLOW' "$demo/flow_result.txt" 2>/dev/null
  timeout 20 import -window root "$5/box_update_any_folder_$2.png" 2>/dev/null || true
  wait "$flow" || true
  stop_box || fail "virtual box: the image of an update in a folder of any name does not match ($2)"
  grep -q '^FLOW OK' "$demo/flow_result.txt" 2>/dev/null ||
    fail "box_update's update in a folder of any name ($2): $(cat "$demo/flow_result.txt" 2>/dev/null)"
  local log
  for log in HID_Send.log HID_Load.log HID_progress.txt; do
    [ -s "$demo/_tmp_/$log" ] || fail "$log missing after an update in a folder of any name ($2)"
  done
}
