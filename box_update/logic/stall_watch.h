// Notices an update that has stopped moving: while a script runs, the
// progress file shows no new bytes for a while, or the bootloader leaves the
// bus before its image is complete. The loaders keep their own pacing (a
// vanished box keeps a flash_loader busy for about ten minutes); this only
// lets the window tell the user, who may then stop the script.
//
// A complete image is not a stall: the loader then only waits for replies,
// and the box restarting afterwards is expected.
//
// A notice must not go on bytes the box took before it stalled. The loader
// publishes at most four records a second and holds the latest bytes back in
// between, so its next record can still show bytes from before the stall,
// however late it comes (a loader blocked on a vanished box writes it when
// the blocking call gives up). Hence:
// - The box has left: it can take no bytes until the bootloader is back, so
//   the notice stays until a HID device arrives, Stop, or a record calls the
//   image complete (the box then left for its restart).
// - Nothing moved for the limit: the first new record after the notice may be
//   the one held back; only a record that differs from that one shows bytes
//   taken since, and clears the notice.
// Stop silences the watch until the next Start.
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
  // What the progress file says at `now`, read once a tick; nothing when there
  // is none or it cannot be read. Judges the time rule too.
  void Progress(TimePoint now, const std::optional<progress::ProgressRecord>& record);
  // A HID device left or arrived while the script runs.
  void DeviceLeft();
  void DeviceArrived(TimePoint now);
  // The user has stopped the script.
  void Stopped();

  Notice notice() const { return notice_; }
  // The line the window shows for a notice; empty for none.
  std::string Text(Notice notice) const;

  std::chrono::seconds limit() const { return limit_; }

 private:
  bool ImageComplete() const { return last_ && last_->complete; }
  void Moved(TimePoint now);
  void JudgeTime(TimePoint now, bool file_read);

  std::chrono::seconds limit_;
  TimePoint last_move_{};
  std::optional<progress::ProgressRecord> last_;
  Notice notice_ = Notice::None;
  bool stopped_ = false;
  // While the time rule's notice shows: whether the file's content at the
  // notice is known (it could not be read then), and whether the record the
  // loader may have held back from before the stall has come since.
  bool notice_baseline_known_ = false;
  bool held_record_seen_ = false;
};

}  // namespace box_update
