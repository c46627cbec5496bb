// box_update for Windows: checks the package it lies in, then binds
// _tmp_\HIDcontrol.dll beside the program, builds the window and runs it.
#include <windows.h>
#include <commctrl.h>

#include <cstdio>
#include <stdexcept>
#include <string>

#include "box_update/logic/program_start.h"
#include "box_update/logic/unit1.h"
#include "box_update/portable/system_steady_clock.h"
#include "box_update/win32/device_source_win.h"
#include "box_update/win32/local_time_format_win.h"
#include "box_update/win32/process_runner_win.h"
#include "box_update/win32/registry_win.h"
#include "box_update/win32/update_window_win.h"
#include "box_update/win32/wide_text_win.h"
#include "files/std_file_system.h"
#include "platform/dll_search.h"
#include "platform/program_folder.h"

namespace {

// Said in a message box, and on the standard error too when the program was
// started from a console that keeps one.
void Refuse(const std::string& text) {
  std::fprintf(stderr, "%s\n", text.c_str());
  std::fflush(stderr);
  MessageBoxW(nullptr, box_update::win32::Widen(text).c_str(), L"box_update", MB_OK | MB_ICONERROR);
}

}  // namespace

int WINAPI WinMain(HINSTANCE /*instance*/, HINSTANCE /*previous*/, LPSTR /*command_line*/, int /*show*/) {
  platform::LimitDllSearchToSystem();
  box_update::StdFileSystem files;
  const box_update::ProgramStart start =
      box_update::StartInPackage(files, platform::ProgramFolder(), box_update::BuiltInTrustedKeys());
  if (!start.hid) {
    Refuse(start.refusal);
    return 1;
  }
  const INITCOMMONCONTROLSEX common{sizeof(INITCOMMONCONTROLSEX), ICC_STANDARD_CLASSES | ICC_WIN95_CLASSES};
  InitCommonControlsEx(&common);
  try {
    box_update::win32::UpdateWindow window;
    box_update::win32::WindowsProcessRunner runner;
    box_update::win32::WindowsRegistry registry;
    box_update::win32::WindowsDeviceSource device_source;
    box_update::win32::WindowsLocalTimeFormat time_format;
    box_update::SystemSteadyClock clock;
    box_update::TForm1 form({window, files, runner, *start.hid, registry, device_source, time_format, clock});
    window.Bind(form);
    window.ShowPackageStatus(start.package_status);
    form.FormCreate();
    return window.ShowAndRun();
  } catch (const std::exception& failure) {
    Refuse(box_update::texts::StartRefusal(failure.what()));
    return 1;
  }
}
