// One whole update through box_update's Win32 window, with the device
// notifications sent to its hidden window by this program (Wine has no USB
// bus): start, DONE, the bootloader arrives, the update script runs the
// loader against the box behind HIDcontrol.dll, the box leaves, the verdict.
// Lies beside box_update.exe (with _tmp_ below it) and is started in that
// folder, or (a signed package, which must hold only what its maker signed)
// beside the package folder, with the HID library in _tmp_ beside itself.
// Writes what it saw to flow_result.txt beside itself and ends with 0 when
// the update was judged a success.
//   box_update_flow.exe [HOLD_MS]   keeps the window HOLD_MS open at the end
//   box_update_flow.exe stop        the box vanishes mid-image (the stage
//       starts it so): waits for the stall line, presses Stop from the
//       keyboard (Alt+S, where the focus is), answers Yes, and checks that
//       no loader is left and that the verdict fails; writes stop_result.txt,
//       then stopped.txt, and keeps the stopped window in sight (up to 10 s)
//       until the test stage has taken its screenshot and made stopped.shot
//   box_update_flow.exe bounce      the box bounces mid-image (the stage
//       starts it so, its presence lines in _tmp_\virtual_box.events): each
//       removal and arrival it writes is passed to the window as Windows
//       would; checks that the verdict fails with the note beside it and no
//       closing message; writes bounce_result.txt, then bounced.txt, and keeps
//       the window in sight (up to 10 s) until the stage has made bounced.shot
//   box_update_flow.exe signed KEY.pub     the whole update, the window built
//       to trust only that key: as the first form, and the log must name it
//   box_update_flow.exe tampered KEY.pub   the same trust, a package changed
//       after signing: the error box must refuse it and no script may run;
//       writes refused_result.txt, then refused.txt, and keeps the error box
//       in sight (up to 10 s) until the stage has made refused.shot (all
//       beside the program)
#include <windows.h>
#include <dbt.h>
#include <tlhelp32.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "box_update/logic/program_start.h"
#include "box_update/logic/unit1.h"
#include "box_update/portable/system_steady_clock.h"
#include "box_update/win32/device_source_win.h"
#include "box_update/win32/local_time_format_win.h"
#include "box_update/win32/process_runner_win.h"
#include "box_update/win32/registry_win.h"
#include "box_update/win32/update_window_win.h"
#include "files/std_file_system.h"
#include "platform/program_folder.h"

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

std::string Utf8(const std::wstring& text) {
  if (text.empty()) return {};
  const int size = WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0,
                                       nullptr, nullptr);
  std::string utf8(static_cast<std::size_t>(size), '\0');
  WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), utf8.data(), size, nullptr,
                      nullptr);
  return utf8;
}

std::wstring WindowText(HWND window) {
  std::wstring text(static_cast<std::size_t>(GetWindowTextLengthW(window)) + 1, L'\0');
  text.resize(static_cast<std::size_t>(GetWindowTextW(window, text.data(), static_cast<int>(text.size()))));
  return text;
}

// The percentage in a progress label ("image · 37 % · 12 s left"), or -1.
int LabelPercent(const std::wstring& label) {
  const std::size_t sign = label.find(L" %");
  if (sign == std::wstring::npos) return -1;
  const std::size_t blank = label.rfind(L' ', sign - 1);
  if (blank == std::wstring::npos) return -1;
  return std::wcstol(label.c_str() + blank + 1, nullptr, 10);
}

// Watches the progress label from a thread timer, which the script runner's
// nested loop dispatches while the update script runs. The first time the
// label shows a percentage between 1 and 99 it is painted, written to
// mid_flash.txt, and the window waits (up to 10 s) until the test stage has
// taken its screenshot and made mid_flash.shot.
struct MidFlash {
  HWND label = nullptr;
  std::filesystem::path folder;
  std::wstring seen;
};
MidFlash g_mid_flash;

void CALLBACK WatchLabel(HWND, UINT, UINT_PTR timer, DWORD) {
  const std::wstring label = WindowText(g_mid_flash.label);
  const int percent = LabelPercent(label);
  if (!g_mid_flash.seen.empty() || percent < 1 || percent > 99) return;
  KillTimer(nullptr, timer);
  g_mid_flash.seen = label;
  RedrawWindow(GetParent(g_mid_flash.label), nullptr, nullptr, RDW_UPDATENOW | RDW_ALLCHILDREN);
  std::ofstream(g_mid_flash.folder / "mid_flash.txt") << Utf8(label) << '\n';
  const auto shot = g_mid_flash.folder / "mid_flash.shot";
  for (int waited = 0; waited < 10000 && !std::filesystem::exists(shot); waited += 50) Sleep(50);
}

std::string Narrow(const std::wstring& text) {
  std::string narrow;
  for (const wchar_t c : text) narrow += c == L'\r' ? '\n' : static_cast<char>(c < 0x80 ? c : '?');
  return narrow;
}

// Whether the text area shows the character at `index` whole.
bool InSight(HWND text_area, LONG index, int line_height) {
  POINTL at{};
  SendMessageW(text_area, EM_POSFROMCHAR, reinterpret_cast<WPARAM>(&at), index);
  RECT client{};
  GetClientRect(text_area, &client);
  return at.y >= 0 && at.y + line_height <= client.bottom;
}

// After a success the verdict line and the closing message's last line are
// both in sight.
bool VerdictAndClosingInSight(win32::UpdateWindow& window) {
  const std::wstring text = window.TextAreaText();
  const std::size_t success = text.find(L" Update successfully completed.");
  const std::size_t last = text.find_last_not_of(L'\r');
  if (success == std::wstring::npos || last == std::wstring::npos) return false;
  const std::size_t verdict = text.rfind(L'\r', success);
  const auto first = static_cast<LONG>(verdict == std::wstring::npos ? 0 : verdict + 1);
  constexpr int kLineHeight = 25;  // 19 pt
  const HWND area = window.ControlHandle(Control::RichEdit1);
  return InSight(area, first, kLineHeight) && InSight(area, static_cast<LONG>(last), kLineHeight);
}

bool Contains(const std::string& text, const std::string& part) {
  return text.find(part) != std::string::npos;
}

// box_update as box_update.exe wires it, started and shown; throws when the
// library beside it cannot be bound.
struct Program {
  Program() : library(Bind()) {
    window.Bind(form);
    form.FormCreate();
    ShowWindow(window.Handle(), SW_SHOWNORMAL);
    Pump(std::chrono::milliseconds(1500));
  }
  static std::unique_ptr<hid::BoundHidLibrary> Bind() {
    std::string error;
    auto bound = BindHidLibraryBesideProgram(platform::ProgramFolder(), error);
    if (!bound) throw std::runtime_error("cannot bind: " + error);
    return bound;
  }
  // The bootloader arrives or leaves; an arrival returns when the update
  // script has ended.
  void Notify(WPARAM code) {
    SendMessageA(device_source.WndHandle(), WM_DEVICECHANGE, code, reinterpret_cast<LPARAM>(record.data()));
  }

  std::unique_ptr<hid::BoundHidLibrary> library;
  win32::UpdateWindow window;
  StdFileSystem files;
  win32::WindowsProcessRunner runner;
  win32::WindowsRegistry registry;
  win32::WindowsDeviceSource device_source;
  win32::WindowsLocalTimeFormat time_format;
  SystemSteadyClock clock;
  TForm1 form{{window, files, runner, *library, registry, device_source, time_format, clock}};
  const std::vector<std::uint8_t> record = DeviceInterfaceRecord(kBootloaderInterface);
};

// ---- a stopped update ----

// Loaders still running anywhere in this Wine session.
int RunningLoaders() {
  const HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
  if (snapshot == INVALID_HANDLE_VALUE) return -1;
  PROCESSENTRY32 entry{};
  entry.dwSize = sizeof entry;
  int loaders = 0;
  for (BOOL more = Process32First(snapshot, &entry); more; more = Process32Next(snapshot, &entry)) {
    const std::string name = entry.szExeFile;
    if (name.rfind("flash_loader", 0) == 0) ++loaders;
  }
  CloseHandle(snapshot);
  return loaders;
}

// Watches the window from a thread timer while the script runs: once the
// stall line shows, presses Alt+S where the focus is; once the question is
// up, posts Yes to it. Posting keeps the keys out of this timer's own call.
struct StopDriver {
  win32::UpdateWindow* window = nullptr;
  std::chrono::steady_clock::time_point started, stall_seen, stop_pressed;
  std::string stall_text;
  bool focus_on_stop = false;
  bool answered = false;
};
StopDriver g_stop;

void CALLBACK DriveStop(HWND, UINT, UINT_PTR, DWORD) {
  if (const HWND question = FindWindowA("#32770", nullptr);
      question != nullptr && g_stop.stop_pressed != std::chrono::steady_clock::time_point{} &&
      !g_stop.answered) {
    g_stop.answered = true;
    PostMessageA(question, WM_COMMAND, IDYES, 0);
    return;
  }
  if (g_stop.stall_seen != std::chrono::steady_clock::time_point{}) return;
  if (!IsWindowVisible(g_stop.window->StallNotice())) return;
  g_stop.stall_seen = std::chrono::steady_clock::now();
  g_stop.stall_text = Utf8(WindowText(g_stop.window->StallNotice()));
  g_stop.stop_pressed = std::chrono::steady_clock::now();
  const HWND focus = GetFocus();
  g_stop.focus_on_stop = focus == g_stop.window->StopButton();
  constexpr LPARAM kAltDown = LPARAM{1} << 29;
  PostMessageA(focus != nullptr ? focus : g_stop.window->Handle(), WM_SYSCHAR, 's', kAltDown);
}

// Writes NAME.txt beside the program and keeps the window painted and in
// sight until the test stage has taken its screenshot (NAME.shot), 10 s at
// most.
void HoldForScreenshot(const std::filesystem::path& folder, const std::string& name) {
  std::ofstream(folder / (name + ".txt")) << name << '\n';
  const auto shot = folder / (name + ".shot");
  for (int waited = 0; waited < 10000 && !std::filesystem::exists(shot); waited += 50) {
    Pump(std::chrono::milliseconds(50));
  }
}

int RunStopFlow(std::ostream& report) {
  Program program;
  auto& window = program.window;
  auto& files = program.files;
  SendMessageA(window.ControlHandle(Control::But_D), BM_CLICK, 0, 0);
  Pump(std::chrono::milliseconds(300));
  const auto notify = [&](WPARAM code) { program.Notify(code); };
  g_stop.window = &window;
  g_stop.started = std::chrono::steady_clock::now();
  const UINT_PTR drive = SetTimer(nullptr, 0, 100, &DriveStop);
  notify(DBT_DEVICEARRIVAL);  // returns when the update script has ended
  const auto idle = std::chrono::steady_clock::now();
  KillTimer(nullptr, drive);
  const int loaders = RunningLoaders();
  using std::chrono::duration_cast;
  using std::chrono::milliseconds;
  const bool stalled = g_stop.stall_seen != std::chrono::steady_clock::time_point{};
  report << "stall line: " << g_stop.stall_text << '\n';
  if (stalled) {
    report << "from the arrival to the stall line: "
           << duration_cast<milliseconds>(g_stop.stall_seen - g_stop.started).count() << " ms\n"
           << "from Stop to the window idle again (question answered by the driver): "
           << duration_cast<milliseconds>(idle - g_stop.stop_pressed).count() << " ms\n";
  }
  report << "focus on Stop when the stall line came: " << g_stop.focus_on_stop << '\n';
  report << "loaders left: " << loaders << '\n';
  notify(DBT_DEVICEREMOVECOMPLETE);  // the user unplugs the box
  Pump(std::chrono::milliseconds(300));
  const std::string text = Narrow(window.TextAreaText());
  report << "text area:\n" << text << '\n';
  const bool judged = stalled && g_stop.focus_on_stop && g_stop.answered &&
                      Contains(g_stop.stall_text, "No progress") && loaders == 0 && Contains(text, "-??") &&
                      !Contains(text, "Update successfully completed.") && files.IsFile("HID_Load.log");
  report << (judged ? "STOP OK" : "STOP FAILED") << '\n';
  report.flush();
  HoldForScreenshot(files.CurrentDirectory().parent_path(), "stopped");
  return judged ? 0 : 1;
}

// ---- a box that bounces mid-image ----

// Passes the box's presence lines written since the run started to the
// window as device notifications, from a thread timer while the script runs.
struct BounceDriver {
  Program* program = nullptr;
  std::filesystem::path events;
  std::size_t lines_seen = 0;
  int removals = 0;
  int arrivals = 0;
};
BounceDriver g_bounce;

std::vector<std::string> EventLines(const std::filesystem::path& file) {
  std::ifstream in(file);
  std::vector<std::string> lines;
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

void CALLBACK DriveBounce(HWND, UINT, UINT_PTR, DWORD) {
  const std::vector<std::string> lines = EventLines(g_bounce.events);
  for (; g_bounce.lines_seen < lines.size(); ++g_bounce.lines_seen) {
    const std::string& line = lines[g_bounce.lines_seen];
    const bool arrival = line.rfind("arrive ", 0) == 0;
    if (!arrival && line.rfind("leave ", 0) != 0) continue;
    ++(arrival ? g_bounce.arrivals : g_bounce.removals);
    g_bounce.program->Notify(arrival ? DBT_DEVICEARRIVAL : DBT_DEVICEREMOVECOMPLETE);
  }
}

int RunBounceFlow(std::ostream& report) {
  Program program;
  auto& window = program.window;
  auto& files = program.files;
  SendMessageA(window.ControlHandle(Control::But_D), BM_CLICK, 0, 0);
  Pump(std::chrono::milliseconds(300));
  g_bounce.program = &program;
  g_bounce.events = files.CurrentDirectory() / "virtual_box.events";
  g_bounce.lines_seen = EventLines(g_bounce.events).size();  // the box's first arrival is the one below
  const UINT_PTR drive = SetTimer(nullptr, 0, 50, &DriveBounce);
  program.Notify(DBT_DEVICEARRIVAL);  // returns when the update script has ended
  KillTimer(nullptr, drive);
  Pump(std::chrono::milliseconds(300));  // the removal heard during the run brings the verdict
  const std::string text = Narrow(window.TextAreaText());
  const std::string note = Utf8(WindowText(window.StallNotice()));
  const bool note_shown = IsWindowVisible(window.StallNotice()) != FALSE;
  report << "removals: " << g_bounce.removals << ", arrivals: " << g_bounce.arrivals << '\n'
         << "text area:\n"
         << text << '\n'
         << "note" << (note_shown ? "" : " (hidden)") << ": " << note << '\n';
  const bool judged = g_bounce.removals >= 1 && g_bounce.arrivals >= 1 && Contains(text, "-??") &&
                      !Contains(text, "successfully") && !Contains(text, "You have applied") &&
                      !Contains(text, texts::kDisconnectedDuringUpdate) && note_shown &&
                      note == texts::kDisconnectedDuringUpdate && files.IsFile("HID_Load.log");
  report << (judged ? "BOUNCE OK" : "BOUNCE FAILED") << '\n';
  report.flush();
  HoldForScreenshot(files.CurrentDirectory().parent_path(), "bounced");
  return judged ? 0 : 1;
}

// ---- a signed package ----

std::vector<signature::TrustedKey> KeyFrom(const std::string& file) {
  std::ifstream in(std::filesystem::path(file), std::ios::binary);
  std::ostringstream pem;
  pem << in.rdbuf();
  return {{std::filesystem::path(file).stem().string(), pem.str()}};
}
std::vector<signature::TrustedKey> g_trusted;

// Reads the error box once it is up, and closes it once the stage has its
// screenshot (or after 10 s).
struct RefusalDriver {
  std::filesystem::path folder;
  std::string text;
  std::chrono::steady_clock::time_point seen;
};
RefusalDriver g_refusal;

void CALLBACK DriveRefusal(HWND, UINT, UINT_PTR, DWORD) {
  const HWND box = FindWindowA("#32770", nullptr);
  if (box == nullptr) return;
  if (g_refusal.text.empty()) {
    wchar_t text[2048] = {};
    GetDlgItemTextW(box, 0xFFFF, text, 2048);  // a message box's text
    g_refusal.text = Utf8(text);
    g_refusal.seen = std::chrono::steady_clock::now();
    std::ofstream(g_refusal.folder / "refused.txt") << "refused\n";
    return;
  }
  if (std::filesystem::exists(g_refusal.folder / "refused.shot") ||
      std::chrono::steady_clock::now() - g_refusal.seen > std::chrono::seconds(10))
    PostMessageA(box, WM_COMMAND, IDOK, 0);
}

int RunRefusedFlow(std::ostream& report) {
  Program program;
  program.form.trusted_keys = g_trusted;
  auto& window = program.window;
  SendMessageA(window.ControlHandle(Control::But_D), BM_CLICK, 0, 0);
  Pump(std::chrono::milliseconds(300));
  g_refusal.folder = platform::ProgramFolder();
  const UINT_PTR drive = SetTimer(nullptr, 0, 100, &DriveRefusal);
  program.Notify(DBT_DEVICEARRIVAL);  // returns when the error box is closed
  KillTimer(nullptr, drive);
  report << "error box: " << g_refusal.text << '\n';
  report << "script run: \"" << program.form.Bat_Run << "\", run flag " << program.form.Run_Flag << '\n';
  const bool judged = Contains(g_refusal.text, "The update package cannot be trusted: ") &&
                      Contains(g_refusal.text, "Download the package again from its maker.") &&
                      program.form.Bat_Run.empty() && !program.form.Run_Flag &&
                      !program.files.IsFile("HID_Send.log");
  report << (judged ? "REFUSED OK" : "REFUSED FAILED") << '\n';
  return judged ? 0 : 1;
}

int RunFlow(std::ostream& report, int hold_ms) {
  Program program;
  if (!g_trusted.empty()) program.form.trusted_keys = g_trusted;
  auto& window = program.window;
  auto& files = program.files;
  report << "title: " << window.Caption(Control::Form1) << '\n';
  report << "version label: " << window.Caption(Control::RadBut_V_0) << '\n';
  const bool activated = IsWindowVisible(window.ControlHandle(Control::RichEdit1)) != FALSE;
  report << "activated: " << activated << '\n';

  SendMessageA(window.ControlHandle(Control::But_D), BM_CLICK, 0, 0);
  Pump(std::chrono::milliseconds(300));
  const auto notify = [&](WPARAM code) { program.Notify(code); };
  g_mid_flash.label = window.ProgressLabelHandle();
  g_mid_flash.folder = platform::ProgramFolder();
  const UINT_PTR watch = SetTimer(nullptr, 0, 100, &WatchLabel);
  notify(DBT_DEVICEARRIVAL);  // returns when the update script has ended
  KillTimer(nullptr, watch);
  const std::string end_label = Utf8(WindowText(window.ProgressLabelHandle()));
  report << "mid-flash label: " << Utf8(g_mid_flash.seen) << '\n';
  report << "label after the script: " << end_label << '\n';
  report << "after arrival: title \"" << window.Caption(Control::Form1) << "\", script \""
         << program.form.Bat_Run << "\", run flag " << program.form.Run_Flag << '\n';
  notify(DBT_DEVICEREMOVECOMPLETE);
  Pump(std::chrono::milliseconds(300));
  const std::string text = Narrow(window.TextAreaText());
  report << "USB label: \"" << window.Caption(Control::Lab_USB) << "\"\n";
  report << "text area:\n" << text << '\n';
  const bool in_sight = VerdictAndClosingInSight(window);
  report << "verdict and closing message in sight: " << in_sight << '\n';

  // Who signed the package (or that this build checks no signature) stands in
  // a line of its own; the text area ends exactly with the closing message.
  const std::string status = Utf8(WindowText(window.PackageStatus()));
  report << "package status: " << status << '\n';
  const std::string trimmed = text.substr(0, text.find_last_not_of("\r\n") + 1);
  const bool status_apart =
      !Contains(text, "Package signed by") && !Contains(text, texts::trust::kNoTrustedKey) &&
      trimmed.ends_with(std::string("  ") + ClosingWebAddress()) &&
      Contains(status, g_trusted.empty() ? texts::trust::kNoTrustedKey
                                         : "Package signed by: " + g_trusted.front().name);
  report << "package status apart from the text area: " << status_apart << '\n';
  const bool judged = Contains(text, " Update successfully completed.") &&
                      Contains(text, ClosingWebAddress()) && window.Caption(Control::Lab_USB) == " - - -" &&
                      activated && !files.IsFile("_load_Y.tmp") && !g_mid_flash.seen.empty() &&
                      end_label == kUpdateStepEnded && in_sight && status_apart;
  report << (judged ? "FLOW OK" : "FLOW FAILED") << '\n';
  report.flush();
  Pump(std::chrono::milliseconds(hold_ms));
  return judged ? 0 : 1;
}

}  // namespace

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR command_line, int) {
  if (command_line != nullptr && std::string(command_line) == "stop") {
    std::ofstream report(std::filesystem::current_path() / "stop_result.txt");
    try {
      return RunStopFlow(report);
    } catch (const std::exception& failure) {
      report << "error: " << failure.what() << '\n';
      return 1;
    }
  }
  if (command_line != nullptr && std::string(command_line) == "bounce") {
    std::ofstream report(std::filesystem::current_path() / "bounce_result.txt");
    try {
      return RunBounceFlow(report);
    } catch (const std::exception& failure) {
      report << "error: " << failure.what() << '\n';
      return 1;
    }
  }
  const std::string arguments = command_line != nullptr ? command_line : "";
  for (const char* mode : {"signed ", "tampered "}) {
    if (arguments.rfind(mode, 0) == 0) g_trusted = KeyFrom(arguments.substr(std::string(mode).size()));
  }
  if (arguments.rfind("tampered ", 0) == 0) {
    std::ofstream report(platform::ProgramFolder() / "refused_result.txt");
    try {
      return RunRefusedFlow(report);
    } catch (const std::exception& failure) {
      report << "error: " << failure.what() << '\n';
      return 1;
    }
  }
  const int hold_ms = g_trusted.empty() && command_line != nullptr ? std::atoi(command_line) : 0;
  // Beside the program, never inside a signed package: the window would
  // rightly refuse a file its maker did not sign.
  std::ofstream report(platform::ProgramFolder() / "flow_result.txt");
  try {
    return RunFlow(report, hold_ms);
  } catch (const std::exception& failure) {
    report << "error: " << failure.what() << '\n';
    return 1;
  }
}
