// TForm1's ways out of a running update: the Stop button and closing the
// window, both asking first and ending the script with every loader it
// started.
#include "box_update/logic/unit1.h"

namespace box_update {

void TForm1::But_StopClick() {
  if (!running_ || stopping_) return;
  if (ports_.view.Confirm(kStopQuestion)) StopScript();
}

bool TForm1::FormCloseQuery() {
  if (!running_) return true;
  if (!stopping_ && !ports_.view.Confirm(kStopQuestion)) return false;
  close_after_run_ = true;
  StopScript();
  return false;  // closes once the script has ended (RunBat)
}

void TForm1::StopScript() {
  if (stopping_ || !running_) return;
  stopping_ = true;
  stall_.Stopped();
  ShowStallNotice(stall_.notice());
  ports_.runner.Stop();
}

}  // namespace box_update
