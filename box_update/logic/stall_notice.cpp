// TForm1's stall notice: what the stall watch hears while a script runs
// (each tick's progress record, the bootloader leaving or coming back) and
// the line the window shows for it.
#include "box_update/logic/unit1.h"

namespace box_update {

std::chrono::seconds StallLimit() { return std::chrono::seconds(BOX_STALL_SECONDS); }

void TForm1::WatchDeviceChange(bool Arrival, const std::string& UsbDesc) {
  if (!running_ || !ClassifyDevice(UsbDesc).hid) return;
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
  ShowStallNotice(stall_.notice());
}

void TForm1::ShowStallNotice(StallWatch::Notice notice) {
  if (notice == notice_) return;
  notice_ = notice;
  ports_.view.ShowStallNotice(stall_.Text(notice));
}

}  // namespace box_update
