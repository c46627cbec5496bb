/*
 * Fits a window's controls, fonts and icons to a DPI and works out the sizes and positions that go
 * with it. Functions that older systems lack are looked up by name, with a fallback to the
 * system-wide calls. DpiLayout remembers each control's unscaled rectangle and starts from it at
 * every Apply, so rounding does not build up over repeated changes. DpiLayout and WindowIcons own
 * the fonts and icons they hand to windows, so they must live as long as those are in use.
 */
#include "box_update/win32/dpi_scale_win.h"

#include <richedit.h>

#include <algorithm>

namespace box_update::win32 {
namespace {

// Per-monitor DPI came with Windows 10 (1607): looked up, so that the
// program still starts on older systems, where the system's DPI holds.
template <typename Function>
Function User32Function(const char* name) {
  // This takes no reference on the module, so there is nothing to free.
  const HMODULE user32 = GetModuleHandleA("user32.dll");
  if (user32 == nullptr) return nullptr;
  // A missing export stays null through both casts, which callers test for. Function must match
  // the export's real signature, as nothing checks it.
  return reinterpret_cast<Function>(reinterpret_cast<void (*)()>(GetProcAddress(user32, name)));
}

using GetDpiForWindowFunction = UINT(WINAPI*)(HWND);
using GetSystemMetricsForDpiFunction = int(WINAPI*)(int, UINT);
using AdjustWindowRectExForDpiFunction = BOOL(WINAPI*)(RECT*, DWORD, BOOL, DWORD, UINT);

constexpr int kProgramIconId = 1;  // box_update.rc

}  // namespace

int SystemDpi() {
  const HDC screen = GetDC(nullptr);
  if (screen == nullptr) return kDesignDpi;
  const int dpi = GetDeviceCaps(screen, LOGPIXELSY);
  ReleaseDC(nullptr, screen);
  return dpi > 0 ? dpi : kDesignDpi;
}

int WindowDpi(HWND window) {
  // Looked up on the first call and kept, null included. A result of 0, as for an invalid window,
  // also leads to the system's DPI.
  static const auto get_dpi = User32Function<GetDpiForWindowFunction>("GetDpiForWindow");
  const UINT dpi = get_dpi != nullptr ? get_dpi(window) : 0;
  return dpi > 0 ? static_cast<int>(dpi) : SystemDpi();
}

int SystemMetricForDpi(int index, int dpi) {
  static const auto metric = User32Function<GetSystemMetricsForDpiFunction>("GetSystemMetricsForDpi");
  if (metric != nullptr) return metric(index, static_cast<UINT>(dpi));
  // Scales the system-wide metric in proportion: 32 pixels at a system DPI of 96 become 48 for
  // 144.
  return MulDiv(GetSystemMetrics(index), dpi, SystemDpi());
}

SIZE WindowSizeForClient(SIZE client, DWORD style, DWORD ex_style, int dpi) {
  static const auto adjust = User32Function<AdjustWindowRectExForDpiFunction>("AdjustWindowRectExForDpi");
  RECT rect{0, 0, client.cx, client.cy};
  if (adjust != nullptr) {
    adjust(&rect, style, FALSE, ex_style, static_cast<UINT>(dpi));
  } else {
    AdjustWindowRectEx(&rect, style, FALSE, ex_style);
  }
  // The frame grows outwards from the client area at 0,0, so left and top can be negative; the
  // outer size is the difference of the edges. FALSE above means no menu bar is counted.
  return {rect.right - rect.left, rect.bottom - rect.top};
}

RECT OnScreen(POINT position, SIZE size) {
  RECT wanted{position.x, position.y, position.x + size.cx, position.y + size.cy};
  MONITORINFO monitor{};
  monitor.cbSize = sizeof monitor;
  if (!GetMonitorInfoA(MonitorFromRect(&wanted, MONITOR_DEFAULTTONEAREST), &monitor)) return wanted;
  const RECT& work = monitor.rcWork;
  // With a work area from 0 to 1920, a window 800 wide at 1500 moves to 1120. One 2000 wide would
  // get -80, and the outer max puts it back to 0, so the order of min and max matters.
  const LONG left = std::max(work.left, std::min(position.x, work.right - size.cx));
  const LONG top = std::max(work.top, std::min(position.y, work.bottom - size.cy));
  return {left, top, left + size.cx, top + size.cy};
}

UniqueFont DesignedFont(int designed_px, int dpi) {
  // The negative height asks for the height of the characters, not of the cell with its internal
  // leading.
  return UniqueFont(CreateFontA(-ScaleToDpi(designed_px, dpi), 0, 0, 0, FW_NORMAL, FALSE, FALSE, FALSE,
                                DEFAULT_CHARSET, OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY,
                                DEFAULT_PITCH | FF_SWISS, "MS Sans Serif"));
}

DpiLayout::DpiLayout(int window_font_px, int label_font_px)
    : window_font_px_(window_font_px), label_font_px_(label_font_px) {}

void DpiLayout::Add(HWND control, const DesignRect& rect, FontRole font) {
  placed_.push_back({control, rect, font});
  // Before the first Apply there are no fonts and no DPI, so the control is only recorded. Later
  // additions are placed at once with the current fonts.
  if (dpi_ == 0) return;
  const DesignRect at = ScaleToDpi(rect, dpi_);
  MoveWindow(control, at.left, at.top, at.width, at.height, FALSE);
  if (font != FontRole::None)
    SendMessageA(control, WM_SETFONT, reinterpret_cast<WPARAM>(FontFor(font)), FALSE);
}

SIZE DpiLayout::DesignedExtent() const {
  SIZE extent{0, 0};
  for (const Placed& placed : placed_) {
    extent.cx = std::max<LONG>(extent.cx, placed.rect.left + placed.rect.width);
    extent.cy = std::max<LONG>(extent.cy, placed.rect.top + placed.rect.height);
  }
  return extent;
}

// Gives null for None, and for the other roles until Apply has made the fonts. The handle stays
// owned by the layout, and the next Apply replaces it.
HFONT DpiLayout::FontFor(FontRole role) const {
  switch (role) {
    case FontRole::Window:
      return window_font_.get();
    case FontRole::Label:
      return label_font_.get();
    case FontRole::TextArea:
      return text_area_font_.get();
    case FontRole::None:
      break;
  }
  return nullptr;
}

void DpiLayout::Apply(int dpi) {
  // The old fonts stay alive until every control has let go of them.
  UniqueFont window_font = DesignedFont(window_font_px_, dpi);
  UniqueFont label_font = DesignedFont(label_font_px_, dpi);
  UniqueFont text_area_font = DesignedFont(window_font_px_, SystemDpi());
  // After the swaps the locals own the previous fonts and delete them on return, once the loop
  // below has sent every control its new one.
  std::swap(window_font_, window_font);
  std::swap(label_font_, label_font);
  std::swap(text_area_font_, text_area_font);
  dpi_ = dpi;
  for (const Placed& placed : placed_) {
    const DesignRect at = ScaleToDpi(placed.rect, dpi);
    // FALSE here and in WM_SETFONT suppresses repainting, so the window must be redrawn after
    // Apply.
    MoveWindow(placed.control, at.left, at.top, at.width, at.height, FALSE);
    if (placed.font != FontRole::None) {
      SendMessageA(placed.control, WM_SETFONT, reinterpret_cast<WPARAM>(FontFor(placed.font)), FALSE);
    }
  }
}

void WindowIcons::Apply(HWND window, int dpi) {
  const HINSTANCE instance = GetModuleHandleA(nullptr);
  const auto load = [&](int width_index, int height_index) {
    // Loaded without LR_SHARED, so each icon is a separate handle that has to be destroyed.
    return UniqueIcon(static_cast<HICON>(LoadImageA(instance, MAKEINTRESOURCEA(kProgramIconId), IMAGE_ICON,
                                                    SystemMetricForDpi(width_index, dpi),
                                                    SystemMetricForDpi(height_index, dpi), 0)));
  };
  UniqueIcon big = load(SM_CXICON, SM_CYICON);
  UniqueIcon small = load(SM_CXSMICON, SM_CYSMICON);
  // Both icons are changed or neither; if just one loaded, its local owner destroys it.
  if (big.get() == nullptr || small.get() == nullptr) return;  // a program without our icon keeps the class's
  SendMessageA(window, WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(big.get()));
  SendMessageA(window, WM_SETICON, ICON_SMALL, reinterpret_cast<LPARAM>(small.get()));
  // The members change last, so the window already holds the new icons when the old ones are given
  // up.
  big_ = std::move(big);
  small_ = std::move(small);
}

void ZoomTextArea(HWND text_area, int dpi) {
  const int system = SystemDpi();
  // 0/0 ends a zoom: at the system's DPI RichEdit draws true to size.
  const bool zoomed = dpi != system;
  // The zoom is a ratio: a window at 144 on a system at 96 gets 144/96, one and a half times the
  // size.
  SendMessageA(text_area, EM_SETZOOM, zoomed ? static_cast<WPARAM>(dpi) : 0, zoomed ? system : 0);
}

}  // namespace box_update::win32
