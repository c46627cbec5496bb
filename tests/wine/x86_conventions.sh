# 32-bit programs with a HIDcontrol.dll of the other calling convention: the
# build's own library is stdcall (the runs of the stage), this one is the
# virtual box's library built as cdecl. Both loaders end to end and one whole
# update through box_update's window, with the unchanged programs.
# Sourced by scripts/test.d/wine.sh; uses its fail, slow, start_box, stop_box
# and loaders_e2e, and any_folder_update.
#   x86_cdecl_runs BIN_DIR SCRATCH PACKAGE_UPDATE SHOTS
x86_cdecl_runs() {
  local bin=$2/cdecl-bin
  rm -rf "$bin"
  cp -a "$1" "$bin"
  cp "$1/cdecl/HIDcontrol.dll" "$bin/HIDcontrol.dll"
  # Emulated, the refusal without a library runs once, with the stdcall build.
  local library_only=
  [ "$slow" != 1 ] && library_only=1
  LOADERS_E2E_LIBRARY_ONLY=$library_only loaders_e2e "$bin" "$2/cdecl"
  "$root/demo/make_package.sh" "$3" "$bin" "$2/cdecl-package" windows-x86 ||
    { fail "package_update with a cdecl HIDcontrol.dll"; return; }
  any_folder_update "$bin" win32-cdecl "$2/cdecl/update" "$2/cdecl-package/demo_update" "$4"
}
