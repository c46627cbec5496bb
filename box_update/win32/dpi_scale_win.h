// The window's 96-dpi design drawn at the DPI of the monitor it is on: the
// controls placed and their fonts made for that DPI, again whenever the
// window moves to a monitor of another scale (WM_DPICHANGED).
#pragma once

#include <windows.h>

#include <vector>

#include "box_update/ports/design_scale.h"
#include "platform/owned.h"

namespace box_update::win32 {

// Sent when the window's monitor or its scale changes (Windows 8.1 and later).
inline constexpr UINT kDpiChangedMessage = 0x02E0;

// The DPI a window is drawn at: its monitor's under per-monitor awareness,
// the system's where Windows predates per-monitor DPI.
int WindowDpi(HWND window);
// The DPI the system draws for (and RichEdit turns points into pixels by).
int SystemDpi();
// GetSystemMetrics as it is at `dpi`.
int SystemMetricForDpi(int index, int dpi);
// The outer size of a window whose client area is `client` pixels at `dpi`.
SIZE WindowSizeForClient(SIZE client, DWORD style, DWORD ex_style, int dpi);
// `size` at `position`, moved as little as needed to lie within the work area
// of the monitor nearest to it (its top-left corner kept in it when too big).
RECT OnScreen(POINT position, SIZE size);

using UniqueFont = platform::Owned<HFONT, DeleteObject>;
using UniqueIcon = platform::Owned<HICON, DestroyIcon>;

// The window's sans-serif face, `designed_px` high at 96 dpi, for `dpi`.
UniqueFont DesignedFont(int designed_px, int dpi);

// Which font a control of the design takes. The text area takes the window
// font made for the system's DPI: RichEdit turns it into points by that DPI
// and is zoomed to the window's own.
enum class FontRole { None, Window, Label, TextArea };

// The controls of the design, each with its 96-dpi rectangle in the window's
// client area and its font; Apply places them and gives them fonts for a DPI.
class DpiLayout {
 public:
  DpiLayout(int window_font_px, int label_font_px);
  void Add(HWND control, const DesignRect& rect, FontRole font);
  void Apply(int dpi);
  int Dpi() const { return dpi_; }
  int Scaled(int designed_px) const { return ScaleToDpi(designed_px, dpi_); }
  HFONT WindowFont() const { return window_font_.get(); }
  // How far right and down the design's controls reach, at 96 dpi.
  SIZE DesignedExtent() const;

 private:
  struct Placed {
    HWND control;
    DesignRect rect;
    FontRole font;
  };
  HFONT FontFor(FontRole role) const;

  int window_font_px_;
  int label_font_px_;
  int dpi_ = 0;
  std::vector<Placed> placed_;
  UniqueFont window_font_;
  UniqueFont label_font_;
  UniqueFont text_area_font_;
};

// The program's own icon (resource 1, where the program has one) in the
// title bar's and the taskbar's sizes for a DPI.
class WindowIcons {
 public:
  void Apply(HWND window, int dpi);

 private:
  UniqueIcon big_;
  UniqueIcon small_;
};

// RichEdit draws its points at the system's DPI: zoomed to the window's, its
// text keeps in proportion with the rest of the window.
void ZoomTextArea(HWND text_area, int dpi);

}  // namespace box_update::win32
