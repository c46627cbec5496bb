// One whole update through box_update's Win32 window, with the device
// notifications sent to its hidden window by this program (Wine has no USB
// bus): start, DONE, the bootloader arrives, the update script runs the
// loader against the box behind HIDcontrol.dll, the box leaves, the verdict.
// Lies beside box_update.exe (with _tmp_ below it) and is started in that
// folder. Writes what it saw to flow_result.txt there and ends with 0 when
// the update was judged a success.
//   box_update_flow.exe [HOLD_MS]   keeps the window HOLD_MS open at the end
#include <windows.h>
#include <dbt.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

#include "box_update/logic/unit1.h"
#include "box_update/win32/device_source_win.h"
#include "box_update/win32/form_window_win.h"
#include "box_update/win32/local_time_format_win.h"
#include "box_update/win32/process_runner_win.h"
#include "box_update/win32/registry_win.h"
#include "hidaccess/hid_library.h"
#include "platform/program_folder.h"
#include "box_update/portable/std_file_system.h"
#include "box_update/portable/steady_clock.h"

namespace {

using namespace box_update;

// The interface name of the bootloader; the test stage puts its key, with a
// HID description, into the registry.
constexpr const char* kBootloaderInterface =
    "\\\\?\\USB#VID_0483&PID_572A#BOXTEST01#{a5dcbf10-6530-11d2-901f-00c04fb951ed}";

void Pump(std::chrono::milliseconds time) {
  const auto end = std::chrono::steady_clock::now() + time;
  while (std::chrono::steady_clock::now() < end) {
    MSG message;
    while (PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE)) {
      TranslateMessage(&message);
      DispatchMessageA(&message);
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
}

std::string Narrow(const std::wstring& text) {
  std::string narrow;
  for (const wchar_t c : text) narrow += c == L'\r' ? '\n' : static_cast<char>(c < 0x80 ? c : '?');
  return narrow;
}

bool Contains(const std::string& text, const std::string& part) {
  return text.find(part) != std::string::npos;
}

int RunFlow(std::ostream& report, int hold_ms) {
  std::string error;
  const auto library = hid::BoundHidLibrary::Bind(
      platform::ProgramFolder() / kTmpFolder / hid::kHidLibraryFileName, error);
  if (!library) {
    report << "cannot bind: " << error << '\n';
    return 1;
  }
  win32::FormWindow window;
  StdFileSystem files;
  win32::WindowsProcessRunner runner;
  win32::WindowsRegistry registry;
  win32::WindowsDeviceSource device_source;
  win32::WindowsLocalTimeFormat time_format;
  StdSteadyClock clock;
  TForm1 form({window, files, runner, *library, registry, device_source, time_format, clock});
  window.Bind(form);
  form.FormCreate();
  ShowWindow(window.Handle(), SW_SHOWNORMAL);
  Pump(std::chrono::milliseconds(1500));
  report << "title: " << window.Caption(Control::Form1) << '\n';
  report << "version label: " << window.Caption(Control::RadBut_V_0) << '\n';
  const bool activated = IsWindowVisible(window.ControlHandle(Control::RichEdit1)) != FALSE;
  report << "activated: " << activated << '\n';

  SendMessageA(window.ControlHandle(Control::But_D), BM_CLICK, 0, 0);
  Pump(std::chrono::milliseconds(300));
  const auto record = DeviceInterfaceRecord(kBootloaderInterface);
  const auto notify = [&](WPARAM code) {
    SendMessageA(device_source.WndHandle(), WM_DEVICECHANGE, code,
                 reinterpret_cast<LPARAM>(record.data()));
  };
  notify(DBT_DEVICEARRIVAL);  // returns when the update script has ended
  report << "after arrival: title \"" << window.Caption(Control::Form1) << "\", script \""
         << form.Bat_Run << "\", run flag " << form.Run_Flag << '\n';
  notify(DBT_DEVICEREMOVECOMPLETE);
  Pump(std::chrono::milliseconds(300));
  const std::string text = Narrow(window.TextAreaText());
  report << "USB label: \"" << window.Caption(Control::Lab_USB) << "\"\n";
  report << "text area:\n" << text << '\n';

  const bool judged = Contains(text, " Update successfully completed.") &&
                      Contains(text, ClosingWebAddress()) &&
                      window.Caption(Control::Lab_USB) == " - - -" && activated &&
                      !files.IsFile("_load_Y.tmp");
  report << (judged ? "FLOW OK" : "FLOW FAILED") << '\n';
  report.flush();
  Pump(std::chrono::milliseconds(hold_ms));
  return judged ? 0 : 1;
}

}  // namespace

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR command_line, int) {
  const int hold_ms = command_line != nullptr ? std::atoi(command_line) : 0;
  // Written where the program was started: the window moves into _tmp_.
  std::ofstream report(std::filesystem::current_path() / "flow_result.txt");
  try {
    return RunFlow(report, hold_ms);
  } catch (const std::exception& failure) {
    report << "error: " << failure.what() << '\n';
    return 1;
  }
}
