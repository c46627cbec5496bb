// The update window in plain Win32: the designed layout with the common
// controls and a RichEdit text area, drawn as FormEvents says through UpdateView,
// its events handed to FormEvents.
#pragma once

#include <windows.h>

#include <map>
#include <string>

#include "box_update/ports/form_events.h"
#include "box_update/ports/form_layout.h"
#include "box_update/ports/update_view.h"
#include "box_update/win32/dpi_scale_win.h"

namespace box_update::win32 {

class UpdateWindow final : public UpdateView {
 public:
  // Creates the window and its controls, hidden. Throws std::runtime_error
  // when the window or the text area cannot be created.
  UpdateWindow();
  ~UpdateWindow() override;
  UpdateWindow(const UpdateWindow&) = delete;
  UpdateWindow& operator=(const UpdateWindow&) = delete;

  // From now on the window's events go to `form`.
  void Bind(FormEvents& form) { form_ = &form; }
  // Shows the window (which activates it) and runs the message loop until the
  // window is closed. Returns the exit code of WM_QUIT.
  int ShowAndRun();

  HWND Handle() const { return window_; }
  HWND ControlHandle(Control control) const;
  // The update's progress bar and label (progress_layout.h).
  HWND ProgressBarHandle() const { return progress_bar_; }
  HWND ProgressLabelHandle() const { return progress_label_; }
  // The text area's whole text, paragraphs ended by "\r".
  std::wstring TextAreaText() const;

  // UpdateView
  std::string Caption(Control control) const override;
  void SetCaption(Control control, const std::string& text) override;
  void SetVisible(Control control, bool visible) override;
  bool IsChecked(Control control) const override;
  void SetFocus(Control control) override;
  void LoadText(const std::string& content) override;
  void AppendLine(const std::string& text) override;
  void DeleteFirstLine() override;
  int LineCount() const override;
  void SetTextFontSize(int points) override;
  void DockTextAreaTop(int height) override;
  void ShowMessage(const std::string& text) override;
  void ShowError(const std::string& text) override;
  void SetUpdateUnderWay(bool under_way) override;
  void ShowProgress(const ProgressDisplay& progress) override;
  void ShowStallNotice(const std::string& text) override;
  void ShowPackageStatus(const std::string& text) override;
  bool Confirm(const std::string& question) override;
  void CloseWindow() override;

  HWND StopButton() const { return stop_button_; }
  HWND StallNotice() const { return stall_notice_; }
  HWND PackageStatus() const { return package_status_; }

 private:
  static LRESULT CALLBACK WndProc(HWND window, UINT message, WPARAM wparam, LPARAM lparam);
  static LRESULT CALLBACK TextAreaProc(HWND window, UINT message, WPARAM wparam, LPARAM lparam, UINT_PTR id,
                                       DWORD_PTR data);
  LRESULT Handle(UINT message, WPARAM wparam, LPARAM lparam);
  void CreateControls();
  void NameLabel(const char* name, int left, int top);
  void OnCommand(int id, int code);
  void LayOutTextArea();
  // Places, sizes and fonts for `dpi`; the window takes `suggested` where the
  // system proposes a rectangle, else its designed client size on screen.
  void ApplyDpi(int dpi, const RECT* suggested);
  void ApplyFontSize(WPARAM which);
  void PlainAppended(LONG first, LONG last);
  void ShowTextAreaEnd();
  // The update's bar, label and timer (update_progress_win.cpp).
  void CreateProgressControls();
  void ShowUnderWay(bool under_way);
  void OnTimer(WPARAM timer);
  // The text colour of a label, check box or radio button.
  COLORREF TextColour(HWND control) const;
  static constexpr int kStopButtonId = 92;
  void SetBarBusy(bool busy);

  HWND window_ = nullptr;
  HWND progress_bar_ = nullptr;
  HWND progress_label_ = nullptr;
  HWND stop_button_ = nullptr;
  HWND stall_notice_ = nullptr;
  HWND package_status_ = nullptr;
  std::map<Control, HWND> controls_;
  DpiLayout layout_;
  WindowIcons icons_;
  HMODULE rich_edit_library_ = nullptr;
  FormEvents* form_ = nullptr;
  bool text_area_docked_ = false;
  int text_area_height_ = 0;
  bool under_way_ = false;
  bool plain_text_ = true;  // the text area holds plain text, not RTF
  int font_points_ = 0;     // 0: the window font's size
};

}  // namespace box_update::win32
