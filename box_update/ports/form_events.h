// The form events port: what a window hands to the logic (TForm1) when the
// user acts. Each call runs on the window's thread; a call may run a nested
// event loop (while an update script runs) before it returns. None throws:
// the logic shows its own errors through the view.
#pragma once

#include <chrono>

namespace box_update {

inline constexpr std::chrono::milliseconds kUpdateTimerInterval{250};

class FormEvents {
 public:
  virtual ~FormEvents() = default;
  virtual void FormActivate() = 0;
  virtual void FormKeyPress(char& Key) = 0;
  virtual void FormDblClick() = 0;
  virtual void But_DClick() = 0;
  virtual void ChBox_1Click() = 0;
  virtual void ChBox_BClick() = 0;
  virtual void RichEdit1KeyPress(char& Key) = 0;
  // Asked when the user closes the window: false keeps it open.
  virtual bool FormCloseQuery() = 0;
  // The Stop button, which the view shows while an update is under way.
  virtual void But_StopClick() = 0;
  // Called every kUpdateTimerInterval while an update is under way
  // (UpdateView::SetUpdateUnderWay(true) until false), from the nested loop of
  // the script runner.
  virtual void ProgressTick() = 0;
};

}  // namespace box_update
