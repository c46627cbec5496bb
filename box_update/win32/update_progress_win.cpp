// The Win32 window's progress: the bar and label under the text area, and the
// timer that asks the logic for the loader's progress while a script runs.
// WM_TIMER reaches the window through the runner's nested message loop.
// Shown in the window only, not on the taskbar button: Wine's ITaskbarList3
// progress calls are stubs that show nothing, so no test could see it.
#include <windows.h>
#include <commctrl.h>

#include <cstdio>
#include <stdexcept>

#include "box_update/ports/progress_layout.h"
#include "box_update/win32/update_window_win.h"
#include "box_update/win32/wide_text_win.h"

namespace box_update::win32 {
namespace {

constexpr UINT_PTR kUpdateTimerId = 1;
constexpr int kProgressBarId = 90;
constexpr int kProgressLabelId = 91;
constexpr int kStallNoticeId = 93;
constexpr int kPackageStatusId = 94;
constexpr UINT kMarqueeStepMs = 30;

HWND CreateChild(HWND parent, const wchar_t* window_class, DWORD style, const ProgressControlLayout& layout,
                 int id) {
  return CreateWindowExW(0, window_class, L"", WS_CHILD | style, layout.left, layout.top, layout.width,
                         layout.height, parent, reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)),
                         GetModuleHandleW(nullptr), nullptr);
}

std::wstring JoinedLabel(const std::vector<std::string>& pieces) {
  std::wstring text;
  for (const auto& piece : pieces) {
    if (!text.empty()) text += reinterpret_cast<const wchar_t*>(kLabelSeparator);
    text += Widen(piece);
  }
  return text;
}

}  // namespace

void UpdateWindow::CreateProgressControls() {
  // The bar takes the hidden DONE button's place. Its name comes from the
  // label before it; its own text says the same to readers of the window text.
  NameLabel(kProgressBarLayout.accessible_label, kProgressBarLayout.left, kProgressBarLayout.top);
  progress_bar_ = CreateChild(window_, PROGRESS_CLASSW, PBS_SMOOTH, kProgressBarLayout, kProgressBarId);
  progress_label_ = CreateChild(window_, L"STATIC", SS_LEFT | SS_NOPREFIX | SS_ENDELLIPSIS,
                                kProgressLabelLayout, kProgressLabelId);
  stop_button_ =
      CreateChild(window_, L"BUTTON", BS_PUSHBUTTON | WS_TABSTOP, kStopButtonLayout, kStopButtonId);
  stall_notice_ = CreateChild(window_, L"STATIC", SS_LEFT | SS_NOPREFIX, kStallNoticeLayout, kStallNoticeId);
  package_status_ = CreateChild(window_, L"STATIC", SS_LEFT | SS_NOPREFIX | SS_ENDELLIPSIS,
                                kPackageStatusLayout, kPackageStatusId);
  if (progress_bar_ == nullptr || progress_label_ == nullptr || stop_button_ == nullptr ||
      stall_notice_ == nullptr || package_status_ == nullptr) {
    throw std::runtime_error("The update's progress bar cannot be created");
  }
  const auto place = [this](HWND control, const ProgressControlLayout& at, FontRole font) {
    layout_.Add(control, {at.left, at.top, at.width, at.height}, font);
  };
  place(progress_bar_, kProgressBarLayout, FontRole::None);
  place(progress_label_, kProgressLabelLayout, FontRole::Window);
  place(stop_button_, kStopButtonLayout, FontRole::Window);
  place(stall_notice_, kStallNoticeLayout, FontRole::Window);
  place(package_status_, kPackageStatusLayout, FontRole::Window);
  SetWindowTextW(stop_button_, Widen(kStopCaption).c_str());
  SetWindowTextW(progress_bar_, Widen(kProgressBarLayout.accessible_label).c_str());
  SendMessageW(progress_bar_, PBM_SETRANGE32, 0, 100);
}

void UpdateWindow::ShowUnderWay(bool under_way) {
  if (under_way) {
    SetBarBusy(true);
    ShowWindow(progress_bar_, SW_SHOW);
    ShowWindow(stop_button_, SW_SHOWNA);
    SetTimer(window_, kUpdateTimerId, static_cast<UINT>(kUpdateTimerInterval.count()), nullptr);
    // The other controls are disabled: Stop is the one a keyboard can reach.
    if (GetActiveWindow() == window_) ::SetFocus(stop_button_);
  } else {
    KillTimer(window_, kUpdateTimerId);
    ShowWindow(progress_bar_, SW_HIDE);
    ShowWindow(stop_button_, SW_HIDE);
    ShowWindow(stall_notice_, SW_HIDE);
    // A hidden button keeps the focus it had: hand it on to a control that shows.
    if (GetFocus() == stop_button_) ::SetFocus(GetNextDlgTabItem(window_, stop_button_, FALSE));
  }
}

void UpdateWindow::ShowStallNotice(const std::string& text) {
  SetWindowTextW(stall_notice_, Widen(text).c_str());
  ShowWindow(stall_notice_, text.empty() ? SW_HIDE : SW_SHOWNA);
}

void UpdateWindow::ShowPackageStatus(const std::string& text) {
  if (!text.empty()) {
    std::fprintf(stderr, "box_update: %s\n", text.c_str());
    std::fflush(stderr);
  }
  SetWindowTextW(package_status_, Widen(text).c_str());
  ShowWindow(package_status_, text.empty() ? SW_HIDE : SW_SHOWNA);
}

COLORREF UpdateWindow::TextColour(HWND control) const {
  if (control == stall_notice_) {
    return RGB(kStallNoticeColour.red, kStallNoticeColour.green, kStallNoticeColour.blue);
  }
  return GetSysColor(COLOR_BTNTEXT);
}

void UpdateWindow::OnTimer(WPARAM timer) {
  if (timer == kUpdateTimerId && form_ != nullptr) form_->ProgressTick();
}

// A busy bar is a marquee (common controls 6); older ones show it empty.
void UpdateWindow::SetBarBusy(bool busy) {
  const LONG_PTR style = GetWindowLongPtrW(progress_bar_, GWL_STYLE);
  const LONG_PTR wanted = busy ? (style | PBS_MARQUEE) : (style & ~static_cast<LONG_PTR>(PBS_MARQUEE));
  if (wanted != style) SetWindowLongPtrW(progress_bar_, GWL_STYLE, wanted);
  SendMessageW(progress_bar_, PBM_SETMARQUEE, busy ? TRUE : FALSE, kMarqueeStepMs);
}

void UpdateWindow::ShowProgress(const ProgressDisplay& progress) {
  switch (progress.stage) {
    case ProgressStage::Unknown:
      SetBarBusy(true);
      break;
    case ProgressStage::Known:
      SetBarBusy(false);
      SendMessageW(progress_bar_, PBM_SETPOS, static_cast<WPARAM>(progress.percent), 0);
      break;
    case ProgressStage::Ended:
      ShowWindow(progress_bar_, SW_HIDE);
      break;
  }
  SetWindowTextW(progress_label_, JoinedLabel(progress.label).c_str());
  ShowWindow(progress_label_, progress.label.empty() ? SW_HIDE : SW_SHOW);
}

}  // namespace box_update::win32
