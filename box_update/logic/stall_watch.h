// Notices an update that has stopped moving: while a script runs, the
// progress file shows no new bytes for a while, or the bootloader leaves the
// bus before its image is complete. The loaders keep their own pacing (a
// vanished box keeps a flash_loader busy for about ten minutes); this only
// lets the window tell the user, who may then stop the script.
//
// A complete image is not a stall: the loader then only waits for replies,
// and the box restarting afterwards is expected. New bytes clear a notice.
#pragma once

#include <chrono>
#include <optional>
#include <string>

#include "contracts/progress_format.h"

namespace box_update {

class StallWatch {
 public:
  using TimePoint = std::chrono::steady_clock::time_point;
  enum class Notice { None, NoProgress, BoxLeft };

  explicit StallWatch(std::chrono::seconds limit) : limit_(limit) {}

  // A script starts: nothing has moved yet, and nothing has stalled.
  void Start(TimePoint now);
  // What the progress file says at `now`; nothing when there is none or it
  // cannot be read.
  void Progress(TimePoint now, const std::optional<progress::ProgressRecord>& record);
  // A HID device left the bus while the script runs.
  void DeviceLeft();
  Notice Check(TimePoint now) const;
  // The line the window shows for a notice; empty for none.
  std::string Text(Notice notice) const;

  std::chrono::seconds limit() const { return limit_; }

 private:
  bool ImageComplete() const { return last_ && last_->complete; }

  std::chrono::seconds limit_;
  TimePoint last_move_{};
  std::optional<progress::ProgressRecord> last_;
  bool left_ = false;
};

}  // namespace box_update
