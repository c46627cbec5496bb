#include "box_update/logic/departure_watch.h"

namespace box_update {

void DepartureWatch::Start() { *this = DepartureWatch{}; }

void DepartureWatch::Left(const std::optional<progress::ProgressRecord>& record, bool box_taken,
                          Transfer transfer) {
  // A departure still waiting for its completion record when another comes
  // is taken as broken: a box can be back and gone again unseen.
  Confirm();
  if (!record) {
    left_after_taken_ = left_after_taken_ || box_taken;
    return;
  }
  if (record->complete) return;
  pending_ = Pending{record->image, record->length, transfer};
}

void DepartureWatch::Arrived() { Confirm(); }

void DepartureWatch::Progress(const std::optional<progress::ProgressRecord>& record) {
  if (!pending_ || !record) return;
  if (record->complete && record->image == pending_->image && record->length == pending_->length) {
    pending_.reset();  // complete before the box left: its restart
  } else {
    Confirm();
  }
}

void DepartureWatch::Confirm() {
  if (!pending_) return;
  (pending_->transfer == Transfer::SecondImage ? broke_second_ : broke_image_) = true;
  pending_.reset();
}

bool DepartureWatch::Broke(Transfer transfer) const {
  // A departure not yet taken back counts: the verdict comes after the
  // script, and no completion record can come any more.
  const bool pending = pending_ && pending_->transfer == transfer;
  return pending || (transfer == Transfer::SecondImage ? broke_second_ : broke_image_);
}

bool DepartureWatch::LeftAfterTaken() const {
  return left_after_taken_ || pending_ || broke_image_ || broke_second_;
}

}  // namespace box_update
