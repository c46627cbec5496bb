// TForm1's stall notice: what the stall watch hears while a script runs
// (each tick's progress record, the bootloader leaving or coming back) and
// the line the window shows for it. A box the loader found but could not
// open is said in its place: the search goes on, and a stall notice would
// send the user after the wrong fault for the whole search time.
#include "box_update/logic/unit1.h"

namespace box_update {

void TForm1::WatchDeviceChange(bool Arrival, const std::string& UsbDesc) {
  if (!running_ || !ClassifyDevice(UsbDesc).hid) return;
  WatchDeparture(Arrival);
  if (Arrival) {
    stall_.DeviceArrived(ports_.clock.Now());
  } else {
    stall_.DeviceLeft();
  }
  ShowStallNotice(stall_.notice());
}

void TForm1::WatchTick() {
  // The record the progress model has just read for this tick: one read of
  // the file serves both.
  const auto now = ports_.clock.Now();
  stall_.Progress(now, progress_.last_record());
  departures_.Progress(progress_.last_record());
  WatchScanProblem();
  ShowStallNotice(stall_.notice());
}

void TForm1::WatchScanProblem() {
  // The loader writes its first progress record when it has the box and
  // starts the image: from then on the box is in use, whatever was said.
  if (progress_.last_record()) {
    scan_problem_.clear();
    return;
  }
  if (!scan_problem_.empty()) return;
  scan_problem_ = ScanProblemSinceStart().value_or("");
}

void TForm1::ShowStallNotice(StallWatch::Notice notice) {
  const std::string text =
      running_ && !scan_problem_.empty() ? texts::BoxUnusable(scan_problem_) : stall_.Text(notice);
  ShowNotice(text);
}

void TForm1::ShowNotice(const std::string& text) {
  if (text == notice_shown_) return;
  notice_shown_ = text;
  ports_.view.ShowStallNotice(text);
}

}  // namespace box_update
