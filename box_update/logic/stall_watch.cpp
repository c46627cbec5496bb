#include "box_update/logic/stall_watch.h"

#include "box_update/logic/window_texts.h"

namespace box_update {
void StallWatch::Start(TimePoint now) {
  last_move_ = now;
  last_.reset();
  notice_ = Notice::None;
  stopped_ = false;
}

void StallWatch::Progress(TimePoint now, const std::optional<progress::ProgressRecord>& record) {
  // A file that vanished or is being replaced says nothing about movement.
  if (record) {
    const bool changed = !last_ || *record != *last_;
    last_ = record;
    if (record->complete) {
      notice_ = Notice::None;
      last_move_ = now;
    } else if (notice_ == Notice::NoProgress && !notice_baseline_known_) {
      notice_baseline_known_ = true;  // what the file held when the notice came
    } else if (changed) {
      Moved(now);
    }
  }
  JudgeTime(now, record.has_value());
}

void StallWatch::Moved(TimePoint now) {
  switch (notice_) {
    case Notice::BoxLeft:
      return;  // bytes the box took before it left
    case Notice::NoProgress:
      if (!held_record_seen_) {
        held_record_seen_ = true;
        return;
      }
      notice_ = Notice::None;
      break;
    case Notice::None:
      break;
  }
  last_move_ = now;
}

void StallWatch::JudgeTime(TimePoint now, bool file_read) {
  if (notice_ != Notice::None || stopped_ || ImageComplete()) return;
  if (now - last_move_ < limit_) return;
  notice_ = Notice::NoProgress;
  notice_baseline_known_ = file_read;
  held_record_seen_ = false;
}

void StallWatch::DeviceLeft() {
  if (!stopped_ && !ImageComplete()) notice_ = Notice::BoxLeft;
}

void StallWatch::DeviceArrived(TimePoint now) {
  if (notice_ != Notice::BoxLeft) return;
  // The bootloader is back: the loader gets the whole limit to carry on.
  notice_ = Notice::None;
  last_move_ = now;
}

void StallWatch::Stopped() {
  stopped_ = true;
  notice_ = Notice::None;
}

std::string StallWatch::Text(Notice notice) const {
  switch (notice) {
    case Notice::NoProgress:
      return texts::NoProgress(limit_);
    case Notice::BoxLeft:
      return texts::kBoxLeft;
    case Notice::None:
      break;
  }
  return {};
}

}  // namespace box_update
