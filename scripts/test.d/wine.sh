#!/usr/bin/env bash
# Windows stage of the test command: cross-builds the programs for x64 and
# 32-bit x86 with mingw-w64 and proves under Wine that they work: the unit
# tests built for Windows, both loaders end to end against the virtual box
# through its HIDcontrol.dll, the registry lookup against keys written into
# Wine's registry, RunBat on a real .bat, one whole update through
# box_update's window, and a screenshot of box_update.exe under Xvfb
# (build/wine-shots/). Every Wine run has a time limit.
# WINE_FLOWS="signed stop" runs only those flows (names in the loop below).
set -euo pipefail
cd "$(dirname "$0")/../.."
root=$(pwd)
jobs=$(nproc)
arches=${WINE_ARCHES:-"win64 win32"}
source "$root/scripts/stage_note.sh"

"$root/scripts/install_deps.sh" --windows

scratch=$(mktemp -d)

# How x86 runs here. Wine's 32-bit loader is a 32-bit Linux program: where
# the kernel runs those, x86 runs natively; where it fails with "Exec format
# error" (no IA-32 emulation), the stage enters a private namespace in which
# qemu-i386 runs them (tests/wine/x86_emulated.sh) and runs there whole, so
# that x64 and x86 share one Wine prefix; only where that cannot be done
# either is x86 built and not run. The emulated way is taken only when
# BOX_X86_EMULATE=1 asks for it: it is slow (see below). Any other failure of
# the loader is a broken installation. BOX_NO_32BIT=1 takes the last way on
# any kernel.
kernel_runs_32bit() {
  local loader=/usr/lib/wine/wine error
  [ -e "$loader" ] || { echo "wine stage: $loader is missing (scripts/install_deps.sh --windows)" >&2; exit 1; }
  error=$("$loader" --version 2>&1 >/dev/null) && return 0
  case $error in *"Exec format error"*) return 1 ;; esac
  echo "wine stage: Wine's 32-bit loader fails, and not for the kernel: $error" >&2
  exit 1
}
x86=none
if [[ " $arches " != *" win32 "* ]]; then
  :
elif [ -n "${BOX_X86_INSIDE_EMULATION:-}" ]; then
  x86=emulated
elif [ "${BOX_NO_32BIT:-}" = 1 ]; then
  stage_note "x86 built, not run under Wine: BOX_NO_32BIT=1"
elif kernel_runs_32bit; then
  x86=native
elif [ "${BOX_X86_EMULATE:-}" != 1 ]; then
  # Each emulated x86 program start costs Wine's 32-bit side about 100 s
  # under Debian 12's qemu-user: the emulated part would add some 25 minutes.
  stage_note "x86 built, not run under Wine: this kernel runs no 32-bit programs (BOX_X86_EMULATE=1 runs them under qemu-i386, about 25 minutes more)"
elif error=$("$root/tests/wine/x86_emulated.sh" /usr/lib/wine/wine --version 2>&1 >/dev/null); then
  echo "-- this kernel runs no 32-bit programs: the stage goes on where qemu-i386 runs them"
  rmdir "$scratch"
  exec "$root/tests/wine/x86_emulated.sh" env BOX_X86_INSIDE_EMULATION=1 bash "$root/scripts/test.d/wine.sh" "$@"
else
  stage_note "x86 built, not run under Wine: this kernel runs no 32-bit programs, and emulating them fails: ${error//$'\n'/ }"
fi
if [ "$x86" != native ]; then
  # 64-bit Wine programs (wineboot, cmd, explorer) start through the 64-bit
  # loader, which hands a 32-bit program to the 32-bit one: only x86
  # programs themselves run emulated.
  mkdir -p "$scratch/bin"
  for name in wine wine-stable; do
    printf '#!/bin/sh\nexec /usr/lib/wine/wine64 "$@"\n' > "$scratch/bin/$name"
    chmod +x "$scratch/bin/$name"
  done
  export PATH=$scratch/bin:$PATH WINELOADER=/usr/lib/wine/wine64
fi
wine_runs=win64
[ "$x86" = none ] || wine_runs=$arches
xvfb_pid=
box_pid=
cleanup() {
  [ -n "$box_pid" ] && kill "$box_pid" 2>/dev/null || true
  WINEPREFIX=$scratch/prefix timeout 30 wineserver -k 2>/dev/null || true
  [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null || true
  rm -rf "$scratch"
}
trap cleanup EXIT

failed=0
fail() { echo "FAILED: $*" >&2; failed=1; }

# ---- builds ----
# The host preset builds whole. The Windows presets build every target the
# Windows side has (programs, libraries, tests of both architectures,
# benchmarks), not their "all": that also holds POSIX-only test targets.
# The Linux helpers come from the normal build (which the test command has
# made by now): a build of their own cost the stage minutes.
echo "-- host build of the virtual box, the packager and the emulated kernel device"
host=$root/build/normal
cmake --preset normal >/dev/null
host_targets=(virtual_box package_update)
# Without umockdev there is no usb_kernel_box; the emulated-device case then
# says it is skipped.
if ninja -C "$host" -t query usb_kernel_box >/dev/null 2>&1; then host_targets+=(usb_kernel_box); fi
cmake --build "$host" -j "$jobs" --target "${host_targets[@]}"
virtual_box=$host/bin/virtual_box
package_update=$host/bin/package_update

# The portable logic's unit tests run once, on x64; the 32-bit build runs
# what depends on the target: the adapters, the binding and the programs.
unit_tests() {  # arch
  echo command_line_tests win32_adapter_tests
  [ "$1" = win64 ] && echo win_loader_tests box_update_tests
  # The CNG verifier on the same known answers as libcrypto.
  [ "$1" = win64 ] && echo signature_tests
  return 0
}
windows_targets=(flash_loader flash_loader_basic hidcontrol_virtual box_update box_update_flow
                 command_line_tests win32_adapter_tests win_loader_tests box_update_tests signature_tests
                 box_update_dpi resource_check progress_poll hidcontrol_win32 hidcontrol_win32_dll_tests
                 hidcontrol_tests hidcontrol_probe planted_dll)
shipped_targets=(flash_loader flash_loader_basic hidcontrol_virtual box_update hidcontrol_win32)
# Emulated, x86 builds what its flows run, not the tests left to x64.
emulated_targets=("${shipped_targets[@]}" win32_adapter_tests box_update_flow hidcontrol_win32_dll_tests)
for arch in $arches; do
  echo "-- cross build $arch"
  # No optimisation (see the preset): the stage's time goes to building, and
  # the tests do not measure speed.
  preset=windows-x64
  [ "$arch" = win32 ] && preset=windows-x86
  cmake --preset "$preset"
  arch_targets=("${windows_targets[@]}")
  # Where the kernel runs no 32-bit programs, x86 builds what ships (its
  # compile is proven, its resources read) and not the tests nothing runs.
  [[ " $wine_runs " == *" $arch "* ]] || arch_targets=("${shipped_targets[@]}")
  [ "$arch" = win32 ] && [ "$x86" = emulated ] && arch_targets=("${emulated_targets[@]}")
  # The library of the other x86 calling convention exists in the 32-bit build only.
  [ "$arch" = win32 ] && arch_targets+=(hidcontrol_virtual_cdecl)
  cmake --build --preset "$preset" -j "$jobs" --target "${arch_targets[@]}"
done
source "$root/tests/wine/hidcontrol_win32.sh"
source "$root/tests/wine/hidcontrol_win32_kernel.sh"
source "$root/tests/wine/dll_search.sh"
for arch in $arches; do
  hidcontrol_win32_exports "$root/build/$arch/bin" "$arch"
  dll_search_imports "$root/build/$arch/bin" "$arch"
done

# ---- Wine ----
export WINEPREFIX=$scratch/prefix WINEARCH=win64 WINEDEBUG=-all
export WINEDLLOVERRIDES="mscoree,mshtml="  # no Mono or Gecko installer prompts
# Xvfb picks a free display number and tells it.
Xvfb -displayfd 3 -screen 0 1280x800x24 -nolisten tcp -noreset 3> "$scratch/display" >/dev/null 2>&1 &
xvfb_pid=$!
for _ in $(seq 100); do [ -s "$scratch/display" ] && break; sleep 0.1; done
[ -s "$scratch/display" ] || { echo "Xvfb did not start" >&2; exit 1; }
export DISPLAY=:$(head -n 1 "$scratch/display")
echo "-- Wine prefix"
# Emulated, the 32-bit half of the prefix (the DLLs of syswow64, without
# which no x86 program starts) takes minutes; wineboot itself is 64-bit.
boot_limit=300
[ "$x86" = emulated ] && boot_limit=1200
prefix_started=$SECONDS
timeout "$boot_limit" wineboot -i >/dev/null 2>&1 || { echo "wineboot failed" >&2; exit 1; }
timeout "$boot_limit" wineserver -w 2>/dev/null || true
echo "   made in $(( SECONDS - prefix_started )) s"
source "$root/tests/wine/registry_keys.sh"
export BOX_WINE_REGISTRY_KEYS=1

# Emulated x86 programs start and run several times slower than native ones:
# every time limit of a run under test is the native one times `slow`.
slow=1
limit() { echo $(( $1 * slow )); }
# Waits until COMMAND succeeds, looking every 0.1 s, for at most SECONDS
# (times slow); at the limit it says what it waited for and fails.
wait_for() {  # SECONDS WHAT COMMAND...
  local seconds=$(( $1 * slow )) what=$2
  shift 2
  local deadline=$(( SECONDS + seconds ))
  until "$@"; do
    [ "$SECONDS" -lt "$deadline" ] || { echo "   waited $seconds s for $what in vain" >&2; return 1; }
    sleep 0.1
  done
}

start_box() {  # folder, virtual_box options...
  local folder=$1; shift
  rm -f "$folder/port"
  timeout "$(limit 120)" "$virtual_box" --port 0 --port-file "$folder/port" \
    --run-ms "$(limit 100000)" "$@" > "$folder/box.out" 2>&1 &
  box_pid=$!
  wait_for 10 "the virtual box's port ($folder/port)" test -s "$folder/port" || fail "no virtual box"
  export VIRTUAL_BOX_PORT=$(cat "$folder/port")
}
stop_box() {  # waits for the box to end by itself; its status says if the image matched
  local status=0
  wait "$box_pid" || status=$?
  box_pid=
  return "$status"
}
source "$root/tests/wine/loaders_e2e.sh"
source "$root/tests/wine/box_update_stop.sh"
source "$root/tests/wine/any_folder.sh"
source "$root/tests/wine/x86_conventions.sh"
source "$root/tests/wine/signed_package.sh"
source "$root/tests/wine/box_update_dpi.sh"

run_unit_tests() {  # bin folder, arch
  local test tests skipped=ProgramArguments.*
  tests=$(unit_tests "$2")
  # Emulated, each program's start takes minutes: the adapters' tests alone
  # (the calls in either convention among them), and not the script runner's,
  # whose child programs would each start emulated too; the loaders' runs
  # prove the command line, and the window's update the script runner.
  if [ "$slow" != 1 ]; then tests=win32_adapter_tests skipped+=:ProcessRunner.*; fi
  for test in $tests; do
    echo "   $test"
    # ProgramArguments' unit test is about argv; on Windows the loaders read
    # the raw command line (command_line_tests, and the loaders' runs below).
    (cd "$1" && timeout "$(limit 300)" wine "$test.exe" --gtest_brief=1 \
       --gtest_filter=-$skipped) || fail "$test under Wine ($1)"
  done
}

shots=$root/build/wine-shots
mkdir -p "$shots"

box_update_flow() {  # bin folder, arch
  local demo=$scratch/$2/demo target=windows-x64
  [ "$2" = win32 ] && target=windows-x86
  # The demo's package, built and checked by package_update for this target.
  "$root/demo/make_package.sh" "$package_update" "$1" "$scratch/$2/package" "$target" ||
    { fail "package_update for $target"; return; }
  cp -a "$scratch/$2/package/demo_update" "$demo"
  cp "$1/box_update_flow.exe" "$demo/"
  # A slow box (40 ms a report), so that the flow sees the progress label in
  # the middle of the flash; it waits there for the screenshot.
  start_box "$demo" --expect "$demo/_tmp_/box_fw.v108.bin" --exit-after-image --pace-ms 40
  (cd "$demo" && timeout "$(limit 180)" wine explorer /desktop=flow,1100x760 box_update_flow.exe 4000) &
  local flow=$! mid_shot=no
  for _ in $(seq 1200); do
    if [ "$mid_shot" = no ] && [ -s "$demo/mid_flash.txt" ]; then
      timeout 20 import -window root "$shots/box_update_mid_flash_$2.png" 2>/dev/null || true
      touch "$demo/mid_flash.shot"
      mid_shot=yes
    fi
    grep -q '^FLOW' "$demo/flow_result.txt" 2>/dev/null && break
    sleep 0.1
  done
  timeout 20 import -window root "$shots/box_update_flow_$2.png" 2>/dev/null || true
  wait "$flow" || true
  stop_box || fail "virtual box: the image box_update's script sent does not match"
  cat "$demo/flow_result.txt" 2>/dev/null || true
  grep -q '^FLOW OK' "$demo/flow_result.txt" 2>/dev/null || fail "box_update's update flow ($2)"
  grep -qE '^mid-flash label: box_fw\.v108\.bin · ([1-9]|[1-9][0-9]) %' "$demo/flow_result.txt" ||
    fail "no percentage between 1 and 99 in the progress label in the middle of the flash ($2)"

  # box_update.exe itself, as the user starts it.
  rm -rf "$demo/_tmp_"/*.log "$demo/_tmp_"/*.tmp
  (cd "$demo" && timeout "$(limit 60)" wine explorer /desktop=start,1100x760 box_update.exe) &
  local start=$! shot=$shots/box_update_$2.png colours=0
  # Until the window has drawn its text: a bare desktop has a colour or two.
  for _ in $(seq 40); do
    sleep 1
    timeout 20 import -window root "$shot" 2>/dev/null || continue
    colours=$(convert "$shot" -format %k info: 2>/dev/null || echo 0)
    [ "$colours" -gt 50 ] && break
  done
  [ "$colours" -gt 50 ] || fail "box_update.exe showed no window ($2)"
  sleep 1
  timeout 20 import -window root "$shot" 2>/dev/null || true
  timeout 30 wineserver -k 2>/dev/null || true
  wait "$start" || true
}

# box_update without _tmp_\HIDcontrol.dll beside it refuses to start, naming
# it, even when the working folder has a _tmp_ with one (the message box
# stays open until the time limit).
box_update_refuses() {  # bin folder, arch
  local where=$scratch/$2/refuse
  mkdir -p "$where/program/_tmp_" "$where/work/_tmp_"
  cp "$1/box_update.exe" "$where/program/"
  cp "$1/HIDcontrol.dll" "$where/work/_tmp_/"
  (cd "$where/work" && timeout "$(limit 60)" wine ../program/box_update.exe 2> "$where/err.txt") &
  local refusing=$!
  for _ in $(seq 300); do [ -s "$where/err.txt" ] && break; sleep 0.1; done
  timeout 30 wineserver -k 2>/dev/null || true
  wait "$refusing" || true
  grep -q 'cannot start: .*program\\_tmp_\\HIDcontrol.dll' "$where/err.txt" ||
    fail "box_update without its library must refuse to start naming it ($2): $(cat "$where/err.txt")"
}

flows=" ${WINE_FLOWS:-unit loaders flow any-folder cdecl signed stop bounce refuse planted dll kernel dpi resources} "
# Emulated, x86 runs what only x86 can prove: the calls in either convention,
# both loaders with a stdcall and a cdecl library, one whole update through
# the window (with the cdecl library), our DLL with no device. Everything
# else those flows prove is the same code as x64's and runs there.
emulated_flows=" unit loaders cdecl dll "
arch_flows=$flows
wants() { [[ $arch_flows == *" $1 "* ]]; }
for arch in $wine_runs; do
  bin=$root/build/$arch/bin
  slow=1 arch_flows=$flows
  if [ "$arch" = win32 ] && [ "$x86" = emulated ]; then
    slow=8 arch_flows=
    for flow in $flows; do [[ $emulated_flows == *" $flow "* ]] && arch_flows+=" $flow "; done
    stage_note "x86 under emulation (qemu-i386), flows $(echo $arch_flows | sed 's/ /, /g'); x86's others not run"
  fi
  arch_started=$SECONDS
  wants unit && { echo "-- $arch: unit tests under Wine"; run_unit_tests "$bin" "$arch"; }
  wants loaders && { echo "-- $arch: loaders end to end"; loaders_e2e "$bin" "$scratch/$arch"; }
  wants flow && { echo "-- $arch: box_update"; box_update_flow "$bin" "$arch"; }
  if wants any-folder; then
    echo "-- $arch: a folder named in blanks, Cyrillic and Chinese letters"
    any_folder_runs "$bin" "$arch" "$scratch/$arch" "$scratch/$arch/package/demo_update" "$shots"
  fi
  if [ "$arch" = win32 ] && wants cdecl; then
    echo "-- win32: a cdecl HIDcontrol.dll"
    x86_cdecl_runs "$bin" "$scratch/win32" "$package_update" "$shots"
  fi
  wants signed && { echo "-- $arch: box_update, signed and tampered packages"; signed_package_flows "$bin" "$arch"; }
  wants stop && { echo "-- $arch: box_update, an update stopped"; box_update_stop "$bin" "$arch"; }
  wants bounce && { echo "-- $arch: box_update, a box that bounces mid-image"; box_update_bounce "$bin" "$arch"; }
  wants refuse && box_update_refuses "$bin" "$arch"
  if wants planted; then
    echo "-- $arch: DLLs planted beside the programs never run"
    planted_dll_runs "$bin" "$arch" "$scratch/$arch"
  fi
  if wants dll; then
    echo "-- $arch: our HIDcontrol.dll for real USB, no device present"
    hidcontrol_win32_runs "$bin" "$arch" "$scratch/$arch"
  fi
  if wants kernel; then
    echo "-- $arch: our HIDcontrol.dll for real USB, an emulated kernel device"
    hidcontrol_win32_kernel "$bin" "$arch" "$scratch/$arch" "$host/bin/usb_kernel_box"
  fi
  wants dpi && { echo "-- $arch: box_update at 96, 144 and 192 dpi"; box_update_dpi "$bin" "$arch" "$scratch/$arch" "$shots"; }
  echo "-- $arch under Wine: $(( SECONDS - arch_started )) s"
done
slow=1 arch_flows=$flows
if wants resources; then
  echo "-- version resources and box_update's icon ($arches)"
  box_update_resources "$root/build/${wine_runs%% *}/bin" $arches
fi

case " $arches " in
  *" win32 "*) case " $wine_runs " in
                 *" win32 "*) ;;
                 *) echo "-- x86 with stdcall and cdecl HID libraries: built, not run (no 32-bit programs here)" ;;
               esac ;;
esac
echo "screenshots: $shots"
[ "$failed" = 0 ] && echo "wine stage passed" || echo "wine stage FAILED" >&2
exit "$failed"
