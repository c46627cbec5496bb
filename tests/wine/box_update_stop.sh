# Sourced by scripts/test.d/wine.sh: updates that go wrong, through
# box_update's window under Wine. A flash_loader package; the box leaves the
# bus after three blocks, so the progress stops: the stall line comes after
# the stall time, Stop (pressed with Alt+S, answered Yes) ends the script and
# its loader (the job object), the verdict at the removal fails; the
# screenshot box_update_stopped_<arch>.png shows that window. Then a second
# attempt in the same folder with a healthy box succeeds.

box_update_stop() {  # bin folder, arch
  local folder=$scratch/$2/stop target=windows-x64
  [ "$2" = win32 ] && target=windows-x86
  "$root/demo/make_package.sh" "$package_update" "$1" "$scratch/$2/stop-package" "$target" \
    virtual flash_loader || { fail "package_update for the stop flow ($target)"; return; }
  cp -a "$scratch/$2/stop-package/demo_update" "$folder"
  cp "$1/box_update_flow.exe" "$folder/"

  start_box "$folder" --vanish-after 3 --pace-ms 10
  (cd "$folder" && timeout "$(limit 120)" wine explorer /desktop=stop,1100x760 box_update_flow.exe stop) &
  local flow=$! shot=$shots/box_update_stopped_$2.png colours=0
  # The shot is taken while the window holds the stopped update's verdict:
  # the flow waits for it (stopped.txt, then stopped.shot).
  for _ in $(seq 900); do
    [ -s "$folder/stopped.txt" ] && break
    sleep 0.1
  done
  if [ -s "$folder/stopped.txt" ]; then
    timeout 20 import -window root "$shot" 2>/dev/null || true
    colours=$(convert "$shot" -format %k info: 2>/dev/null || echo 0)
  fi
  touch "$folder/stopped.shot"
  # A bare desktop has a colour or two; the window with its text has many.
  [ "$colours" -gt 50 ] || fail "the stopped update's screenshot shows no window ($2)"
  wait "$flow" || true
  kill "$box_pid" 2>/dev/null; wait "$box_pid" 2>/dev/null; box_pid=
  sed 's/^/    | /' "$folder/stop_result.txt" 2>/dev/null || true
  grep -q '^STOP OK' "$folder/stop_result.txt" 2>/dev/null || fail "box_update's stopped update ($2)"

  # The second attempt, in the same folder.
  rm -f "$folder/flow_result.txt" "$folder/mid_flash.txt" "$folder/mid_flash.shot"
  start_box "$folder" --expect "$folder/_tmp_/box_fw.v108.bin" --exit-after-image --pace-ms 40
  (cd "$folder" && timeout "$(limit 180)" wine explorer /desktop=again,1100x760 box_update_flow.exe 0) &
  flow=$!
  for _ in $(seq 1200); do
    [ -s "$folder/mid_flash.txt" ] && touch "$folder/mid_flash.shot"
    grep -q '^FLOW' "$folder/flow_result.txt" 2>/dev/null && break
    sleep 0.1
  done
  wait "$flow" || true
  stop_box || fail "virtual box: the second attempt's image does not match ($2)"
  grep -q '^FLOW OK' "$folder/flow_result.txt" 2>/dev/null ||
    { cat "$folder/flow_result.txt" 2>/dev/null; fail "the second attempt after a stop ($2)"; }
}

# A box that bounces mid-image (off the bus for 800 ms after three blocks,
# back as a fresh bootloader at the same place): flash_loader sends it the
# rest and logs a whole image. The flow passes the box's removal and arrival
# to the window as Windows would; the verdict must fail, with the note beside
# it; the screenshot box_update_bounced_<arch>.png shows that window.
box_update_bounce() {  # bin folder, arch
  local folder=$scratch/$2/bounce target=windows-x64
  [ "$2" = win32 ] && target=windows-x86
  "$root/demo/make_package.sh" "$package_update" "$1" "$scratch/$2/bounce-package" "$target" \
    virtual flash_loader || { fail "package_update for the bounce flow ($target)"; return; }
  cp -a "$scratch/$2/bounce-package/demo_update" "$folder"
  cp "$1/box_update_flow.exe" "$folder/"
  start_box "$folder" --expect "$folder/_tmp_/box_fw.v108.bin" --bounce-after 3 --bounce-ms 800 \
    --pace-ms 10 --events "$folder/_tmp_/virtual_box.events" --result "$folder/box_result.txt"
  (cd "$folder" && timeout 120 wine explorer /desktop=bounce,1100x760 box_update_flow.exe bounce) &
  local flow=$! shot=$shots/box_update_bounced_$2.png
  for _ in $(seq 900); do
    [ -s "$folder/bounced.txt" ] && break
    sleep 0.1
  done
  [ -s "$folder/bounced.txt" ] && timeout 20 import -window root "$shot" 2>/dev/null
  touch "$folder/bounced.shot"
  wait "$flow" || true
  kill "$box_pid" 2>/dev/null; wait "$box_pid" 2>/dev/null || true; box_pid=
  sed 's/^/    | /' "$folder/bounce_result.txt" "$folder/box_result.txt" 2>/dev/null || true
  grep -q '^BOUNCE OK' "$folder/bounce_result.txt" 2>/dev/null || fail "box_update's bounced update ($2)"
  grep -q 'result=match' "$folder/box_result.txt" 2>/dev/null && fail "the bouncing box got a whole image ($2)"
  return 0
}
