#!/bin/bash
# The cases run in the guest (as root, by run.sh): the box is usb_gadget_box
# on the dummy controller, the host side is the guest kernel's own usbhid,
# hid-generic and hidraw with a real systemd-udevd, and the loaders and
# box_update run unchanged as an ordinary user.
#   cases.sh BIN_DIR [CASE...]      (no case: all of them)
set -u
bin=$(cd "$1" && pwd)
shift
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
out=$USB_VM_OUT/cases
rm -rf "$out"
mkdir -p "$out"
user_id=4242  # an ordinary user, in no group that may open devices
failures=0
current=
fail() { echo "FAIL [$current]: $*"; failures=$((failures + 1)); }
note() { echo "    $*"; }

as_user() { setpriv --reuid "$user_id" --regid "$user_id" --clear-groups env HOME=/tmp/user \
  XDG_RUNTIME_DIR=/tmp/user/run "$@"; }
mkdir -m 1777 /tmp/.X11-unix
mkdir -p /tmp/user/run && chmod 700 /tmp/user/run && chown -R "$user_id:$user_id" /tmp/user

# --- udev as a desktop has it -------------------------------------------------
# The project's rule goes where the .deb puts it; the rules folder of the
# read-only host root is copied into a writable one first. The seat's active
# user is written where logind keeps it, so that udev's uaccess gives that
# user the node (as on a desktop with a logged-in user).
rules=/usr/lib/udev/rules.d
mkdir -p /run/usb_vm/rules
cp -a "$rules/." /run/usb_vm/rules/
mount --bind /run/usb_vm/rules "$rules"
install_rule() { cp "$bin/usb/70-control-box.rules" "$rules/"; udevadm control --reload; }
remove_rule() { rm -f "$rules/70-control-box.rules"; udevadm control --reload; }
mkdir -p /run/systemd/seats /run/systemd/system
printf 'ACTIVE=c1\nACTIVE_UID=%s\n' "$user_id" >/run/systemd/seats/seat0
udevd=$(command -v systemd-udevd || echo /lib/systemd/systemd-udevd)
"$udevd" --daemon || { echo "FAIL: systemd-udevd did not start"; exit 1; }
udevadm trigger --action=add >/dev/null 2>&1
udevadm settle -t 30
install_rule
dmesg -n 1  # the kernel's own USB lines stay in dmesg, off the console

# --- helpers -----------------------------------------------------------------
make_image() {  # FILE SIZE: random bytes
  head -c "$2" /dev/urandom >"$1"
}
blocks() { echo $(( ($1 + 1023) / 1024 * 1024 )); }
count() {  # FILE TEXT: lines holding TEXT, 0 for a missing file
  if [ -e "$1" ]; then grep -cF -- "$2" "$1"; else echo 0; fi
}
whole_lines() {  # FOLDER: every loader file ends with its line feed
  local f
  for f in HID_Send.log HID_Load.log HID_param.log HID_Load.tmp; do
    [ -s "$1/$f" ] && [ "$(tail -c 1 "$1/$f" | od -An -c | tr -d ' ')" != '\n' ] && fail "$f ends inside a line"
  done
  return 0
}
# A fresh folder "work" in the case's folder, laid out as a user has it: the
# loaders and the real-USB library beside each other, owned by the user.
new_case() {
  current=$1
  dir=$out/$1
  mkdir -p "$dir/work" "$dir/virtual/work"
  cp "$bin/flash_loader" "$bin/flash_loader_basic" "$dir/work/"
  cp "$bin/usb/libHIDcontrol.so" "$dir/work/"
  cp "$bin/flash_loader" "$bin/flash_loader_basic" "$bin/libHIDcontrol.so" "$dir/virtual/work/"
  chown -R "$user_id:$user_id" "$dir"
  echo "== $1"
  case_started=$(date +%s.%N)
}
end_case() { awk -v a="$case_started" -v b="$(date +%s.%N)" 'BEGIN { printf "    (%.1f s)\n", b - a }'; }
# The box on the bus while COMMAND runs as the user in work/:
#   on_gadget [BOX_OPTIONS...] -- COMMAND...
on_gadget() {
  (cd "$dir/work" && timeout 240 "$bin/usb_gadget_box" --result "$dir/box_result.txt" "$@") \
    >"$dir/gadget.log" 2>&1
}
user_cmd() { echo setpriv --reuid "$user_id" --regid "$user_id" --clear-groups; }
# The same with the virtual box over its loopback socket, in virtual/work/.
on_virtual() {
  local opts=() port
  while [ "$1" != -- ]; do opts+=("$1"); shift; done
  shift
  rm -f "$dir/virtual/port"
  "$bin/virtual_box" --port 0 --port-file "$dir/virtual/port" --result "$dir/virtual/box_result.txt" \
    "${opts[@]}" >"$dir/virtual/box.log" 2>&1 &
  local box=$!
  for _ in $(seq 100); do [ -s "$dir/virtual/port" ] && break; sleep 0.1; done
  (cd "$dir/virtual/work" && VIRTUAL_BOX_PORT=$(cat "$dir/virtual/port") timeout 240 $(user_cmd) "$@")
  kill "$box"; wait "$box" 2>/dev/null
}
# The loader files of both runs agree, but for how many acknowledges arrive
# after the last transfer line (a matter of timing, none included).
ack_runs_once() {
  awk '$0 == " HID << CMD_Ack " {acks++; next} {for (; acks > 0; acks--) print " HID << CMD_Ack "; print}' "$1" 2>/dev/null
}
same_logs() {
  local f
  for f in work/HID_Send.log work/HID_Load.log work/HID_param.log work/HID_Load.tmp HID_Load.tmp; do
    [ -e "$dir/$f" ] || [ -e "$dir/virtual/$f" ] || continue
    if ! diff <(ack_runs_once "$dir/$f") <(ack_runs_once "$dir/virtual/$f") >"$dir/${f//\//_}.diff"; then
      fail "$f differs from the virtual box's run:"; head -n 8 "$dir/${f//\//_}.diff" | sed 's/^/      /'
    fi
  done
}
result_has() { grep -q -- "$1" "$dir/box_result.txt" 2>/dev/null || fail "the box reported $(cat "$dir/box_result.txt" 2>/dev/null | tr '\n' ';') not $1"; }


# --- the cases ---------------------------------------------------------------
wanted=" $* "
want() { [ "$wanted" = "  " ] || [[ $wanted == *" $1 "* ]]; }

# Both loaders, a small image and one of more than one run of 104 blocks:
# byte-exact on the box, and the loader's files as against the virtual box.
if want images; then
  for loader in flash_loader flash_loader_basic; do
    for size in 3000 200000; do
      new_case "image-$loader-$size"
      make_image "$dir/work/fw.bin" "$size"; cp "$dir/work/fw.bin" "$dir/virtual/work/"
      chown "$user_id" "$dir/work/fw.bin" "$dir/virtual/work/fw.bin"
      on_gadget --expect "$dir/work/fw.bin" -- $(user_cmd) "./$loader" fw.bin || fail "exit code $?"
      on_virtual --expect "$dir/work/fw.bin" -- "./$loader" fw.bin
      result_has " bytes=$(blocks "$size") result=match "
      note "$(cat "$dir/box_result.txt")"
      same_logs
      whole_lines "$dir/work"
      end_case
    done
  done
fi

# Each loader asks for its own product id first: with a 572A and a 572B box on
# two controllers it takes that one, and alone the other one.
if want search-order; then
  both=(--device "572A:F HID Bootloader" --device "572B:F HID-2 Bootloader")
  while read -r loader devices expect_pid expect_line; do
    new_case "search-$loader-$devices"
    make_image "$dir/work/fw.bin" 2000; chown "$user_id" "$dir/work/fw.bin"
    case $devices in
      both) opts=("${both[@]}") ;;
      572A) opts=(--device "572A:F HID Bootloader") ;;
      572B) opts=(--device "572B:F HID-2 Bootloader") ;;
    esac
    # Both boxes enumerated (udev done with both nodes) before the loader looks:
    # a loader that starts while one is still arriving takes the other.
    nodes=$(( ${#opts[@]} / 2 ))
    on_gadget "${opts[@]}" --expect "$dir/work/fw.bin" -- sh -c "until [ \$(ls /dev/hidraw* 2>/dev/null | wc -l) -ge $nodes ]; do sleep 0.1; done; udevadm settle -t 10; exec $(user_cmd) ./$loader fw.bin" || fail "exit code $?"
    result_has " pid=$expect_pid bytes=2048 result=match "
    first=$(head -n 1 "$dir/work/HID_Send.log")
    [ "$first" = "$expect_line" ] || fail "HID_Send.log starts with \"$first\""
    note "$first"
    end_case
  done <<'CASES'
flash_loader both 572B start HID:  PID=x572B VID=x483 F HID-2 Bootloader
flash_loader_basic both 572A start HID:  PID=x572A VID=x483 F HID Bootloader
flash_loader 572A 572A start HID:  PID=x572A VID=x483 F HID Bootloader
flash_loader_basic 572B 572B start HID:  PID=x572B VID=x483 F HID-2 Bootloader
CASES
fi

# Commands with a signature and a go-ahead: one reply to each, as the virtual
# box gives them.
if want commands; then
  new_case commands
  box=(--device "572B:F HID-2 Bootloader" --signature 10,20,30,40,50,60 --go-ahead --reply "OK ready")
  on_gadget "${box[@]}" -- $(user_cmd) ./flash_loader E,1,2,3 -E "Thello world" || fail "exit code $?"
  on_virtual "${box[@]}" -- ./flash_loader E,1,2,3 -E "Thello world"
  send=$dir/work/HID_Send.log
  [ "$(count "$send" ' HID <<= "OK; Sx1x; 10,20,30,40,50,60;" ')" = 1 ] || fail "no single signature reply"
  [ "$(count "$send" ' HID <<= "OK b_E=1  " ')" = 1 ] || fail "no single go-ahead reply"
  [ "$(count "$send" ' HID <<= "OK ready" ')" = 3 ] || fail "not one reply per command"
  same_logs
  whole_lines "$dir/work"
  end_case
fi

# The box leaves the bus (unbind) after three blocks: the loader ends by
# itself, claims no completion and leaves whole lines. The flash loader keeps
# trying for some twelve minutes by design: only with BOX_LONG_FAULTS=1.
if want leaves-mid-image; then
  loaders=(flash_loader_basic)
  [ "${BOX_LONG_FAULTS:-}" = 1 ] && loaders+=(flash_loader)
  for loader in "${loaders[@]}"; do
    new_case "leaves-mid-image-$loader"
    make_image "$dir/work/fw.bin" 20000; chown "$user_id" "$dir/work/fw.bin"
    limit=120; [ "$loader" = flash_loader ] && limit=1500
    (cd "$dir/work" && timeout "$limit" "$bin/usb_gadget_box" --result "$dir/box_result.txt" \
       --expect "$dir/work/fw.bin" --vanish-after 3 -- $(user_cmd) "./$loader" E,1,2,3 fw.bin) \
      >"$dir/gadget.log" 2>&1
    rc=$?
    [ "$rc" = 0 ] || fail "exit code $rc (124: not ended within $limit s)"
    result_has "result=incomplete"
    marker=$dir/HID_Load.tmp; [ "$loader" = flash_loader ] && marker=$dir/work/HID_Load.tmp
    [ "$(count "$dir/work/HID_Load.log" "STOP_LOAD  << ")" = 0 ] || fail "a completion in HID_Load.log"
    [ "$(count "$marker" "> Flash Done !")" = 0 ] || fail "a completion marker"
    whole_lines "$dir/work"; whole_lines "$dir"
    note "$(cat "$dir/box_result.txt")"
    end_case
  done
fi

# A plug that bounces before the image starts (a user fumbling the cable and
# the BOOT button): the box arrives half a second after the loader starts,
# leaves, and is back a second later; once it stays, the image arrives whole.
# It leaves 30 ms after its bind (udev has not yet given the user the node),
# 300 ms after (while the loader searches), or as soon as the loader has
# logged that it took the box ("start HID"). That last one only for
# flash_loader: flash_loader_basic has by then sent its first block, sends
# the next only on an acknowledge, and the box that comes back fresh sends
# none, so the basic loader ends without the image (a loader matter, open).
if want bounce; then
  while read -r loader moment; do
    new_case "bounce-$moment-$loader"
    make_image "$dir/work/fw.bin" 5000; chown "$user_id" "$dir/work/fw.bin"
    case $moment in
      before-udev) when=(--bounce-after-ms 30) ;;
      searching) when=(--bounce-after-ms 300) ;;
      # The box itself watches the log: a script polling for the line lagged
      # past the loader's first blocks on a loaded machine, and a box that
      # took part of the image before it left rightly gets no whole one.
      after-start) when=(--bounce-when "$dir/work/HID_Send.log" --bounce-holds "start HID") ;;
    esac
    on_gadget --expect "$dir/work/fw.bin" --arrive-after-ms 500 "${when[@]}" --restart-ms 1000 \
      -- $(user_cmd) "./$loader" fw.bin || fail "exit code $?"
    result_has " bytes=5120 result=match "
    [ "$(count "$dir/work/HID_Load.log" "STOP_LOAD  << ")" = 1 ] || fail "no single completion"
    [ "$(count "$dir/work/HID_Send.log" "start HID:  PID=x572A VID=x483 F HID Bootloader")" -ge 1 ] ||
      fail "the box was not taken with its own product string"
    grep -E "^start HID:" "$dir/work/HID_Send.log" | grep -vqF "F HID Bootloader" &&
      fail "a device was taken without the box's product string: $(grep -E '^start HID:' "$dir/work/HID_Send.log" | tr '\n' ';')"
    note "$(tr '\n' ' ' <"$dir/box_result.txt")$(grep "STOP_LOAD" "$dir/work/HID_Load.log")"
    end_case
  done <<'CASES'
flash_loader before-udev
flash_loader_basic before-udev
flash_loader searching
flash_loader_basic searching
flash_loader after-start
CASES
fi

# Scans without a pause, as the user, while the box comes onto the bus and
# leaves it 20 times: the library must never end the program (hidapi's own
# enumeration did, reading a leaving device's records), and never offer a
# device with another device's strings. A node gone right after its scan is
# counted, not failed: a box may leave at any moment.
if want scan-loop; then
  new_case scan-loop
  stop=$dir/stop-scanning
  (cd "$dir/work" && $(user_cmd) "$bin/usb_library_probe" "$dir/work/libHIDcontrol.so" --scan-until "$stop" \
     "$dir/scans.txt") &
  probe=$!
  for cycle in $(seq 20); do
    "$bin/usb_gadget_box" --run-ms $((2000 + cycle * 97)) >>"$dir/gadget.log" 2>&1 ||
      fail "the box did not come onto the bus (cycle $cycle)"
    sleep "0.$((cycle % 4 + 1))"  # off the bus long enough for a scan to see it gone
  done
  touch "$stop"
  wait "$probe"
  rc=$?
  [ "$rc" = 0 ] || fail "the scanning program ended with $rc (139: SIGSEGV)"
  summary=$(grep "^scans " "$dir/scans.txt")
  case $summary in
    *" wrong 0 "*) ;;
    *) fail "offers with another device's strings: $(grep "^wrong offer" "$dir/scans.txt" | head -n 3 | tr '\n' ';')" ;;
  esac
  arrivals=$(echo "$summary" | sed -n 's/.* arrivals \([0-9]*\) .*/\1/p')
  # Each cycle must be seen: a scan that missed a whole box would hide faults.
  [ "${arrivals:-0}" -ge 20 ] || fail "the box was offered in ${arrivals:-0} of 20 cycles"
  note "$summary"
  end_case
fi

# After a complete image the box restarts: it leaves the bus and comes back
# as a new device (a new address); the next loader run finds it and flashes.
if want restart; then
  new_case restart
  make_image "$dir/work/fw.bin" 5000; chown "$user_id" "$dir/work/fw.bin"
  before=$(dmesg | grep -c "new full-speed USB device")
  on_gadget --expect "$dir/work/fw.bin" --leave-ms 100 --restart-ms 1000 -- $(user_cmd) \
    sh -c './flash_loader E,1,0,0 fw.bin && sleep 2 && ./flash_loader E,1,0,0 fw.bin' || fail "exit code $?"
  [ "$(count "$dir/box_result.txt" "result=match")" = 2 ] || fail "not two whole images: $(cat "$dir/box_result.txt")"
  arrivals=$(( $(dmesg | grep -c "new full-speed USB device") - before ))
  [ "$arrivals" -ge 2 ] || fail "the box enumerated $arrivals times, not twice or more"
  note "enumerations: $arrivals; $(dmesg | grep "new full-speed USB device" | tail -n 2 | sed 's/.*usb /usb /' | tr '\n' ' ')"
  end_case
fi

# Without the udev rule the node is root's alone: the loader, run as the user,
# says so in its send log and names the fix, instead of finding nothing. (It
# would go on searching for its whole search time; it is stopped once said.)
if want no-rule; then
  new_case no-rule
  remove_rule
  make_image "$dir/work/fw.bin" 2000; chown "$user_id" "$dir/work/fw.bin"
  on_gadget --run-ms 40000 -- $(user_cmd) timeout 25 ./flash_loader_basic fw.bin
  install_rule
  line=$(grep -F "no permission to open /dev/hidraw" "$dir/work/HID_Send.log" 2>/dev/null)
  case $line in
    *70-control-box.rules*"Real USB on Linux"*) note "$line" ;;
    *) fail "no permission message naming the rule: $(head -c 300 "$dir/work/HID_Send.log" 2>/dev/null)" ;;
  esac
  [ "$(count "$dir/work/HID_Send.log" "no permission")" = 1 ] || fail "the message is not said once"
  whole_lines "$dir/work"
  end_case
fi

# The emulated link's timing: the bus speed and endpoint intervals the guest's
# kernel gave the box, and 1024 output reports written through hidraw as
# fast as the host takes them (each write returns once its transfer is done).
if want link; then
  new_case link
  "$bin/usb_gadget_box" --result "$dir/box_result.txt" --run-ms 60000 >"$dir/gadget.log" 2>&1 &
  box=$!
  for _ in $(seq 150); do [ -e /dev/hidraw0 ] && break; sleep 0.1; done
  udevadm settle -t 10
  device=$(dirname "$(dirname "$(readlink -f /sys/class/hidraw/hidraw0/device)")")
  note "speed $(cat "$device/speed" 2>/dev/null) Mbit/s; endpoints:" $(for ep in "$device"/*:1.0/ep_*; do
    printf '%s(%s,%s) ' "${ep##*/}" "$(cat "$ep/type")" "$(cat "$ep/interval")"; done)
  started=$(date +%s%N)
  dd if=/dev/zero of=/dev/hidraw0 bs=65 count=1024 2>"$dir/dd.log" || fail "writing to hidraw0 failed"
  us=$(( ($(date +%s%N) - started) / 1000 ))
  kill "$box"; wait "$box"
  note "1024 reports of 64 bytes: $((us / 1000)) ms, $((us / 1024)) us each, $((65536 * 1000000 / us)) B/s"
  end_case
fi

# box_update as the user, with the real-USB library in _tmp_: the gadget's
# bind reaches it as a real uevent through systemd-udevd, the script runs the
# loader through hidraw. First the box leaves mid-image (the stall notice,
# then the failure verdict); the second attempt in the same folder succeeds.
gui_update() {  # NAME [BOX_OPTIONS...]
  local name=$1 box
  shift
  rm -f "$folder/box_result.txt" "$folder/plug-in"  # the box arrives only when the user is ready
  timeout 400 "$bin/usb_gadget_box" --arrive-when "$folder/plug-in" --device "572A:F HID Bootloader" \
    --expect "$folder/_tmp_/box_fw.v108.bin" --result "$folder/box_result.txt" "$@" >"$dir/$name-box.log" 2>&1 &
  box=$!
  as_user env ${GUI_UNTIL_NOTICE:+GUI_UNTIL_NOTICE=1} sh "$here/gui_user.sh" "$folder" "$dir/screens/$name" \
    >"$dir/$name-window.log" 2>&1 ||
    { fail "$name: the window's run failed:"; sed 's/^/      /' "$dir/$name-window.log" | tail -n 15; }
  kill "$box" 2>/dev/null; wait "$box" 2>/dev/null
  { dmesg | tail -n 40; ls /sys/kernel/config/usb_gadget; cat /sys/class/udc/*/state; } >"$dir/$name-kernel.txt" 2>&1
  note "$name: $(grep -E 'Y-(ok|\?\?)' "$folder/window.txt" 2>/dev/null | tr '\n' ' ')"
  note "$name: box $(tr '\n' ' ' 2>/dev/null <"$folder/box_result.txt")$(cat "$folder/stall.txt" 2>/dev/null)"
}
if want window; then
  new_case window
  folder=$dir/update
  "$root/demo/lay_out.sh" "$bin" "$folder" usb >/dev/null
  chown -R "$user_id:$user_id" "$dir"
  gui_update 1-box-leaves --vanish-after 2
  grep -qF " Y-?? ;" "$folder/window.txt" 2>/dev/null || fail "no failure verdict"
  grep -qF "Update successfully completed." "$folder/window.txt" 2>/dev/null && fail "a failure was called a success"
  [ -e "$folder/stall.txt" ] || fail "the stall notice was not shown"
  gui_update 2-second-try
  grep -qF " Y-ok ; Update successfully completed." "$folder/window.txt" 2>/dev/null || fail "no success verdict"
  [ -e "$folder/note.txt" ] && fail "a notice beside a good verdict"
  grep -q "result=match" "$folder/box_result.txt" 2>/dev/null || fail "the box did not get the image whole"
  end_case
fi

# The box bounces in the middle of the image (off the bus for a second, back
# as a fresh bootloader, the guest's kernel enumerating it anew):
# flash_loader_basic waits in vain for the acknowledge of its block and ends
# without the image; the window fails the update and says beside the verdict
# that the box was disconnected and the update must run again.
if want window-bounce; then
  new_case window-bounce
  folder=$dir/update
  "$root/demo/lay_out.sh" "$bin" "$folder" usb >/dev/null
  chown -R "$user_id:$user_id" "$dir"
  gui_update bounce --bounce-after 2 --bounce-ms 1000
  grep -qF " Y-?? ;" "$folder/window.txt" 2>/dev/null || fail "no failure verdict"
  grep -qF "successfully" "$folder/window.txt" 2>/dev/null && fail "a broken image was called a success"
  grep -qF "You have applied" "$folder/window.txt" 2>/dev/null && fail "the closing message for a broken image"
  [ -e "$folder/note.txt" ] || fail "no notice beside the verdict"
  grep -q "result=incomplete" "$folder/box_result.txt" 2>/dev/null || fail "the box did not report its image cut"
  grep -q "result=match" "$folder/box_result.txt" 2>/dev/null && fail "the box got a whole image"
  end_case
fi

# Without the udev rule: the loader logs, a few seconds into its search, that
# it cannot open the box; the window says so (in place of the stall notice)
# within 5 s of that line (the error box after the script is left to the
# unit tests: the run ends once the notice is seen).
if want window-no-rule; then
  new_case window-no-rule
  folder=$dir/update
  "$root/demo/lay_out.sh" "$bin" "$folder" usb >/dev/null
  chown -R "$user_id:$user_id" "$dir"
  remove_rule
  (until grep -qs "no permission" "$folder/_tmp_/HID_Send.log"; do sleep 0.05; done
   date +%s.%N >"$dir/logged-at") &
  watcher=$!
  GUI_UNTIL_NOTICE=1 gui_update no-rule
  install_rule
  kill "$watcher" 2>/dev/null
  # The window is gone, its loader searches on: no later case may meet it.
  for _ in $(seq 150); do pgrep -u "$user_id" flash_loader >/dev/null || break; sleep 1; done
  logged=$(cat "$dir/logged-at" 2>/dev/null)
  seen=$(sed -n 's/^stall notice seen at //p' "$folder/stall.txt" 2>/dev/null)
  if [ -z "$logged" ]; then
    fail "the loader did not log the permission line"
  elif [ -z "$seen" ]; then
    fail "the window showed no notice"
  else
    delay=$(awk -v a="$logged" -v b="$seen" 'BEGIN { printf "%.1f", b - a }')
    awk -v d="$delay" 'BEGIN { exit !(d <= 5) }' || fail "the notice came $delay s after the loader's line"
    note "notice $delay s after the loader's line"
  fi
  grep -qF "Update successfully completed." "$folder/window.txt" 2>/dev/null && fail "a success without the box"
  end_case
fi

echo "cases: $failures failure(s)"
[ "$failures" = 0 ]
