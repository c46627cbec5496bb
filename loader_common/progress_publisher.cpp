#include "loader_common/progress_publisher.h"

#include <algorithm>

namespace loader {

void ProgressPublisher::Attach(ProgressSink& sink, platform::MonotonicClock& clock) {
  sink_ = &sink;
  clock_ = &clock;
}

void ProgressPublisher::StartImage(const std::string& image, std::uint64_t length) {
  if (sink_ == nullptr) return;
  record_ = {image, length, 0, false};
  started_ = true;
  PublishNow();
}

void ProgressPublisher::Written(std::uint64_t bytes) {
  if (sink_ == nullptr || !started_ || record_.complete) return;
  // Never past the length, which readers would refuse; before the completion
  // the bytes sent stay below the image's own size anyway.
  bytes = std::min(bytes, record_.length);
  if (bytes == record_.written) return;
  record_.written = bytes;
  pending_ = true;
  Tick();
}

void ProgressPublisher::Complete(std::uint64_t bytes) {
  if (sink_ == nullptr || !started_) return;
  // Failed writes can shift the blocks, so that more than the whole blocks
  // are sent before the end is reached: the length follows what was sent.
  record_.length = std::max(record_.length, bytes);
  record_.written = bytes;
  record_.complete = true;
  PublishNow();
}

void ProgressPublisher::Tick() {
  if (!pending_) return;
  if (!retry_now_ && last_ms_ && clock_->NowMs() - *last_ms_ < kLeastIntervalMs) return;
  PublishNow();
}

void ProgressPublisher::Finish() {
  // On Windows a reader that holds the file open makes the replace fail for
  // that moment; tries at once give the last record its chance without
  // sleeping at the end of the run.
  for (int attempt = 0; attempt < kFinalAttempts && pending_; ++attempt) PublishNow();
}

void ProgressPublisher::PublishNow() {
  const bool was_retry = retry_now_;
  last_ms_ = clock_->NowMs();
  pending_ = !sink_->Publish(record_);
  // A reader that held the file for a moment must not cost the record a whole
  // interval; a file that stays blocked is tried at the normal pace.
  retry_now_ = pending_ && !was_retry;
}

}  // namespace loader
