// box_update's Win32 window at the screen's scale; the test stage sets Wine's
// LogPixels before each run. Checks that the process is per-monitor aware and
// the window drawn at the expected DPI, and then, as the window stands before
// DONE and while an update runs, that every shown control lies inside the
// client area, no two overlap (radio buttons lie within their group box), every
// caption fits its control as measured with the control's own font, the fonts
// are made for the DPI, the text area is zoomed in proportion, and the title
// bar and taskbar show the program's icon at their sizes for the DPI. Then the
// same after WM_DPICHANGED to each other scale and back, as when the window
// moves to another monitor.
//   box_update_dpi.exe DPI
// Writes dpi_result.txt in the working folder (each fault on a line, then
// "DPI OK" or "DPI FAILED"), then ready.txt, and keeps the running window in
// sight (up to 15 s) until the stage has taken its screenshot and made shot.txt.
#include <windows.h>
#include <richedit.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "box_update/logic/stall_watch.h"
#include "box_update/logic/unit1.h"
#include "box_update/ports/design_scale.h"
#include "box_update/ports/form_layout.h"
#include "box_update/win32/dpi_scale_win.h"
#include "box_update/win32/update_window_win.h"

namespace {

using namespace box_update;
// Not ::UpdateWindow, the system's call.
using Window = box_update::win32::UpdateWindow;

constexpr int kScales[] = {96, 144, 192};

std::vector<std::string> faults;

void Fault(const std::string& what) { faults.push_back(what); }

void Pump(std::chrono::milliseconds time) {
  const auto end = std::chrono::steady_clock::now() + time;
  do {
    MSG message;
    while (PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE)) {
      TranslateMessage(&message);
      DispatchMessageA(&message);
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  } while (std::chrono::steady_clock::now() < end);
}

std::wstring WindowText(HWND window) {
  std::wstring text(static_cast<std::size_t>(GetWindowTextLengthW(window)) + 1, L'\0');
  text.resize(static_cast<std::size_t>(GetWindowTextW(window, text.data(), static_cast<int>(text.size()))));
  return text;
}

std::string Narrow(const std::wstring& text) {
  std::string narrow;
  for (const wchar_t c : text) narrow += c < 0x80 ? static_cast<char>(c) : '?';
  return narrow;
}

std::string ClassOf(HWND window) {
  char name[64] = {};
  GetClassNameA(window, name, sizeof name);
  return name;
}

struct Shown {
  HWND handle;
  RECT rect;  // in the window's client area
  std::string name;
};

std::string Describe(const RECT& r) {
  std::ostringstream text;
  text << "(" << r.left << "," << r.top << ")-(" << r.right << "," << r.bottom << ")";
  return text.str();
}

// The controls a user sees: shown, of some size, and drawing something (the
// design's empty labels and the hidden name labels draw nothing).
std::vector<Shown> ShownControls(HWND window) {
  std::vector<Shown> shown;
  for (HWND child = GetWindow(window, GW_CHILD); child != nullptr; child = GetWindow(child, GW_HWNDNEXT)) {
    if (!IsWindowVisible(child)) continue;
    RECT rect{};
    GetWindowRect(child, &rect);
    MapWindowPoints(HWND_DESKTOP, window, reinterpret_cast<POINT*>(&rect), 2);
    if (rect.right <= rect.left || rect.bottom <= rect.top) continue;
    const std::wstring text = WindowText(child);
    if (ClassOf(child) == "Static" && text.empty()) continue;
    shown.push_back({child, rect, ClassOf(child) + " \"" + Narrow(text) + "\""});
  }
  return shown;
}

bool Overlap(const RECT& a, const RECT& b) {
  return a.left < b.right && b.left < a.right && a.top < b.bottom && b.top < a.bottom;
}

bool Inside(const RECT& inner, const RECT& outer) {
  return inner.left >= outer.left && inner.top >= outer.top && inner.right <= outer.right &&
         inner.bottom <= outer.bottom;
}

LONG_PTR ButtonType(HWND control) { return GetWindowLongPtrA(control, GWL_STYLE) & BS_TYPEMASK; }

bool IsGroupBox(HWND control) { return ClassOf(control) == "Button" && ButtonType(control) == BS_GROUPBOX; }

// The room a caption needs, measured with the control's own font. Blanks at
// its end show nothing and may run past the edge.
SIZE CaptionSize(HWND control) {
  std::wstring text = WindowText(control);
  text.erase(text.find_last_not_of(L' ') + 1);
  const HDC dc = GetDC(control);
  const auto font = reinterpret_cast<HFONT>(SendMessageA(control, WM_GETFONT, 0, 0));
  const HGDIOBJ old = SelectObject(dc, font != nullptr ? font : GetStockObject(DEFAULT_GUI_FONT));
  RECT needed{0, 0, 0, 0};
  const UINT prefix = ClassOf(control) == "Static" ? DT_NOPREFIX : 0;
  DrawTextW(dc, text.c_str(), static_cast<int>(text.size()), &needed, DT_CALCRECT | DT_SINGLELINE | prefix);
  SelectObject(dc, old);
  ReleaseDC(control, dc);
  return {needed.right - needed.left, needed.bottom - needed.top};
}

// The width a control's frame and glyph take beside its caption.
int CaptionFrame(HWND control, int dpi) {
  if (ClassOf(control) != "Button") return 0;
  switch (ButtonType(control)) {
    case BS_AUTOCHECKBOX:
    case BS_CHECKBOX:
    case BS_AUTORADIOBUTTON:
    case BS_RADIOBUTTON:
      return win32::SystemMetricForDpi(SM_CXMENUCHECK, dpi) + ScaleToDpi(4, dpi);
    case BS_GROUPBOX:
      return ScaleToDpi(16, dpi);
    default:
      return 2 * win32::SystemMetricForDpi(SM_CXEDGE, dpi) + ScaleToDpi(4, dpi);
  }
}

void CheckGeometry(HWND window, int dpi, const std::string& state) {
  const std::string where = " at " + std::to_string(dpi) + " dpi, " + state + ": ";
  RECT client{};
  GetClientRect(window, &client);
  const std::vector<Shown> shown = ShownControls(window);
  if (shown.size() < 5) Fault(where + "only " + std::to_string(shown.size()) + " controls shown");
  for (std::size_t i = 0; i < shown.size(); ++i) {
    const Shown& a = shown[i];
    if (!Inside(a.rect, client)) {
      Fault(where + a.name + " " + Describe(a.rect) + " is not inside the client area " + Describe(client));
    }
    for (std::size_t j = i + 1; j < shown.size(); ++j) {
      const Shown& b = shown[j];
      if (!Overlap(a.rect, b.rect)) continue;
      if ((IsGroupBox(a.handle) && Inside(b.rect, a.rect)) ||
          (IsGroupBox(b.handle) && Inside(a.rect, b.rect))) {
        continue;
      }
      Fault(where + a.name + " " + Describe(a.rect) + " overlaps " + b.name + " " + Describe(b.rect));
    }
    if (ClassOf(a.handle) != "Static" && ClassOf(a.handle) != "Button") continue;
    const SIZE needed = CaptionSize(a.handle);
    const LONG width = a.rect.right - a.rect.left;
    const LONG height = a.rect.bottom - a.rect.top;
    // A button centres its line and may crop the font's leading; a label
    // draws from its top and must hold the whole line.
    const bool too_low = ClassOf(a.handle) == "Static" && needed.cy > height;
    if (needed.cx + CaptionFrame(a.handle, dpi) > width || too_low) {
      Fault(where + a.name + " needs " + std::to_string(needed.cx + CaptionFrame(a.handle, dpi)) + "x" +
            std::to_string(needed.cy) + " and has " + std::to_string(width) + "x" + std::to_string(height));
    }
  }
}

// The window's own scale: the DONE button where the design puts it, the fonts
// as high as the design's at this DPI, the text area zoomed from the system's.
void CheckScale(const Window& form, int dpi) {
  const std::string where = " at " + std::to_string(dpi) + " dpi: ";
  const DesignRect designed = ScaleToDpi(DesignRect{264, 376, 123, 41}, dpi);
  RECT done{};
  GetWindowRect(form.ControlHandle(Control::But_D), &done);
  MapWindowPoints(HWND_DESKTOP, form.Handle(), reinterpret_cast<POINT*>(&done), 2);
  if (done.left != designed.left || done.top != designed.top || done.right - done.left != designed.width ||
      done.bottom - done.top != designed.height) {
    Fault(where + "DONE lies at " + Describe(done) + ", not scaled from the design");
  }
  const struct {
    HWND control;
    int px;
  } fonts[] = {{form.ControlHandle(Control::But_D), 16},
               {form.ControlHandle(Control::Lab_USB), 19},
               {form.StallNotice(), 16}};
  for (const auto& font : fonts) {
    LOGFONTA face{};
    GetObjectA(reinterpret_cast<HFONT>(SendMessageA(font.control, WM_GETFONT, 0, 0)), sizeof face, &face);
    if (face.lfHeight != -ScaleToDpi(font.px, dpi)) {
      Fault(where + "a font of " + std::to_string(font.px) + " px is " + std::to_string(-face.lfHeight) +
            " px");
    }
  }
  int numerator = 0;
  int denominator = 0;
  SendMessageA(form.ControlHandle(Control::RichEdit1), EM_GETZOOM, reinterpret_cast<WPARAM>(&numerator),
               reinterpret_cast<LPARAM>(&denominator));
  const int system = win32::SystemDpi();
  const bool in_proportion = dpi == system ? (numerator == 0 || numerator == denominator)
                                           : (denominator != 0 && numerator * system == dpi * denominator);
  if (!in_proportion) {
    Fault(where + "the text area's zoom is " + std::to_string(numerator) + "/" + std::to_string(denominator));
  }
  for (const auto& [which, width_metric] :
       {std::pair{ICON_BIG, SM_CXICON}, std::pair{ICON_SMALL, SM_CXSMICON}}) {
    const auto icon = reinterpret_cast<HICON>(SendMessageA(form.Handle(), WM_GETICON, which, 0));
    ICONINFO info{};
    BITMAP bitmap{};
    if (icon == nullptr || !GetIconInfo(icon, &info)) {
      Fault(where + "the window has no icon of its own");
      continue;
    }
    GetObjectA(info.hbmColor != nullptr ? info.hbmColor : info.hbmMask, sizeof bitmap, &bitmap);
    if (info.hbmColor != nullptr) DeleteObject(info.hbmColor);
    if (info.hbmMask != nullptr) DeleteObject(info.hbmMask);
    if (bitmap.bmWidth != win32::SystemMetricForDpi(width_metric, dpi)) {
      Fault(where + "an icon of " + std::to_string(bitmap.bmWidth) + " px where the system wants " +
            std::to_string(win32::SystemMetricForDpi(width_metric, dpi)));
    }
  }
}

// As Windows suggests for a per-monitor (v2) window: the client area scaled,
// with the frame around it. Wine draws the frame at the system's DPI whatever
// the message says, so the frame is the one drawn now.
void MoveToDpi(HWND window, int from, int to) {
  RECT client{};
  GetClientRect(window, &client);
  RECT outer{};
  GetWindowRect(window, &outer);
  const LONG frame_x = (outer.right - outer.left) - client.right;
  const LONG frame_y = (outer.bottom - outer.top) - client.bottom;
  RECT suggested{outer.left, outer.top, outer.left + MulDiv(client.right, to, from) + frame_x,
                 outer.top + MulDiv(client.bottom, to, from) + frame_y};
  SendMessageA(window, win32::kDpiChangedMessage, MAKEWPARAM(to, to), reinterpret_cast<LPARAM>(&suggested));
  Pump(std::chrono::milliseconds(100));
}

using GetThreadDpiAwarenessContextFunction = HANDLE(WINAPI*)();
using GetAwarenessFromDpiAwarenessContextFunction = int(WINAPI*)(HANDLE);

// 2: per monitor; -1 where the system cannot tell.
int ThreadAwareness() {
  const HMODULE user32 = GetModuleHandleA("user32.dll");
  const auto context = reinterpret_cast<GetThreadDpiAwarenessContextFunction>(
      reinterpret_cast<void (*)()>(GetProcAddress(user32, "GetThreadDpiAwarenessContext")));
  const auto awareness = reinterpret_cast<GetAwarenessFromDpiAwarenessContextFunction>(
      reinterpret_cast<void (*)()>(GetProcAddress(user32, "GetAwarenessFromDpiAwarenessContext")));
  return context != nullptr && awareness != nullptr ? awareness(context()) : -1;
}

void ShowBeforeDone(Window& form) {
  form.SetVisible(Control::RadBut_V_1, true);
  form.SetVisible(Control::RadBut_V_2, true);
  form.SetCaption(Control::RadBut_V_0, "v108");
  form.DockTextAreaTop(360);
  form.LoadText(
      "{\\rtf1\\ansi{\\fonttbl{\\f0\\fswiss Arial;}}\\f0\\fs28 Plug the control box in while holding its "
      "button.\\par Then press DONE.\\par}");
  form.SetTextFontSize(19);
  form.SetVisible(Control::RichEdit1, true);
}

void ShowRunning(Window& form) {
  form.SetVisible(Control::But_D, false);
  form.SetCaption(Control::Lab_USB, " - - -");
  form.SetUpdateUnderWay(true);
  ProgressDisplay progress;
  progress.stage = ProgressStage::Known;
  progress.percent = 37;
  progress.label = {"box_fw.v108.bin", "37 %", "12 s left"};
  form.ShowProgress(progress);
  // The longest notice: the most digits the stall limit could have.
  const StallWatch watch(std::chrono::seconds(999));
  form.ShowStallNotice(watch.Text(StallWatch::Notice::NoProgress));
}

}  // namespace

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR command_line, int) {
  const int expected = std::atoi(command_line);
  std::ofstream result("dpi_result.txt");
  try {
    Window form;
    ShowWindow(form.Handle(), SW_SHOWNORMAL);
    ShowBeforeDone(form);
    Pump(std::chrono::milliseconds(300));
    if (ThreadAwareness() != 2) Fault("the process is not per-monitor DPI aware");
    const int dpi = win32::WindowDpi(form.Handle());
    if (dpi != expected) Fault("the window is drawn at " + std::to_string(dpi) + " dpi, not " + command_line);
    CheckScale(form, dpi);
    CheckGeometry(form.Handle(), dpi, "before DONE");
    ShowRunning(form);
    Pump(std::chrono::milliseconds(300));
    CheckGeometry(form.Handle(), dpi, "during an update");
    int now = dpi;
    for (const int other : kScales) {
      if (other == dpi) continue;
      MoveToDpi(form.Handle(), now, other);
      now = other;
      CheckScale(form, other);
      CheckGeometry(form.Handle(), other, "during an update, moved");
    }
    MoveToDpi(form.Handle(), now, dpi);
    CheckScale(form, dpi);
    CheckGeometry(form.Handle(), dpi, "during an update, moved back");
    for (const std::string& fault : faults) result << fault << "\n";
    result << (faults.empty() ? "DPI OK" : "DPI FAILED") << "\n";
    result.close();
    std::ofstream("ready.txt") << "ready\n";
    for (int waited = 0; waited < 150 && !std::filesystem::exists("shot.txt"); ++waited) {
      Pump(std::chrono::milliseconds(100));
    }
    form.SetUpdateUnderWay(false);
  } catch (const std::exception& error) {
    result << error.what() << "\nDPI FAILED\n";
    return 1;
  }
  return faults.empty() ? 0 : 1;
}
