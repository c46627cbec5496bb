#include "box_update/logic/stall_watch.h"

namespace box_update {

void StallWatch::Start(TimePoint now) {
  last_move_ = now;
  last_.reset();
  left_ = false;
}

void StallWatch::Progress(TimePoint now, const std::optional<progress::ProgressRecord>& record) {
  if (!record) return;  // a file that vanished or is being replaced says nothing
  const bool moved = !last_ || record->image != last_->image ||
                     record->written != last_->written || record->complete != last_->complete;
  if (moved) {
    last_move_ = now;
    left_ = false;
  }
  last_ = record;
}

void StallWatch::DeviceLeft() {
  if (!ImageComplete()) left_ = true;
}

StallWatch::Notice StallWatch::Check(TimePoint now) const {
  if (left_) return Notice::BoxLeft;
  if (ImageComplete()) return Notice::None;
  return now - last_move_ >= limit_ ? Notice::NoProgress : Notice::None;
}

std::string StallWatch::Text(Notice notice) const {
  switch (notice) {
    case Notice::NoProgress:
      return "No progress for " + std::to_string(limit_.count()) +
             " s: the box may be unplugged. Stop ends the update.";
    case Notice::BoxLeft:
      return "The box has left the USB bus. Stop ends the update.";
    case Notice::None:
      break;
  }
  return {};
}

}  // namespace box_update
