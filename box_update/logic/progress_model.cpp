/*
 * Turns the loader's progress record into what the window shows. Poll reads and parses the file,
 * Follow merges the record into bar_, and the display is then filled from bar_ and not from the
 * record, so a record with fewer bytes cannot move the bar back. A poll without a record returns
 * before Follow and leaves bar_ as it was.
 */
#include "box_update/logic/progress_model.h"

#include "box_update/logic/window_texts.h"

#include <algorithm>
#include <cmath>

#include "contracts/progress_format.h"

namespace box_update {
namespace {

int Percent(std::uint64_t written, std::uint64_t length, bool complete) {
  if (complete) return 100;
  if (length == 0) return 0;
  // Long double: written * 100 could overflow 64 bits for a record from outside.
  const auto percent = static_cast<int>(static_cast<long double>(written) * 100 / length);
  // 1000 of 1000 bytes gives 100 here and shows as 99 until a record says complete.
  return std::min(percent, 99);  // "100 %" is the loader's word only
}

// The name as the record gives it, fit for one line of a label.
std::string DisplayName(const std::string& image) {
  // The limit counts bytes and leaves out the dots: a name of 40 bytes becomes "..." and its last
  // 28, 31 in all.
  std::string name = image.size() > ProgressModel::kMaxImageName
                         ? "..." + image.substr(image.size() - ProgressModel::kMaxImageName)
                         : image;
  for (char& c : name) {
    // Without the cast, bytes from 0x80 up are negative where char is signed and would be replaced
    // as control characters.
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) c = '?';
  }
  return name;
}

}  // namespace

ProgressDisplay ProgressModel::Poll() {
  const auto content = files_.ReadBytes(progress::kProgressFile);
  const auto record = content ? progress::ParseProgress(*content) : std::nullopt;
  last_record_ = record;
  if (!record) return {};
  const auto now = clock_.Now();
  Follow(*record, now);

  ProgressDisplay display;
  display.stage = ProgressStage::Known;
  display.image = DisplayName(bar_->image);
  display.percent = Percent(bar_->written, bar_->length, bar_->complete);
  display.bytes = bar_->written;
  display.length = bar_->length;
  display.elapsed = std::chrono::duration_cast<std::chrono::seconds>(now - bar_->first_seen);
  display.left = TimeLeft(now);
  display.label = ProgressLabel(display);
  return display;
}

void ProgressModel::Follow(const progress::ProgressRecord& record,
                           std::chrono::steady_clock::time_point now) {
  const bool new_bar = !bar_ || bar_->image != record.image || bar_->length != record.length ||
                       (bar_->complete && !record.complete);
  if (new_bar) {
    bar_ = Bar{record.image, record.length, record.written, record.complete, now, now, record.written, now};
    return;
  }
  if (record.written > bar_->written) {
    // Must be tested before moved_at is renewed below. With bytes last seen at 10 s and the next
    // at 14 s, the measure restarts at 14 s from the new count, so the pause does not drag the
    // rate down.
    if (now - bar_->moved_at >= kEstimateStillFor) {
      bar_->measure_from = now;
      bar_->measure_bytes = record.written;
    }
    bar_->moved_at = now;
    bar_->written = record.written;
  }
  bar_->complete = bar_->complete || record.complete;
}

std::optional<std::chrono::seconds> ProgressModel::TimeLeft(std::chrono::steady_clock::time_point now) const {
  if (bar_->complete || now - bar_->moved_at >= kEstimateStillFor) return std::nullopt;
  // Measured up to the last new bytes, so that a pause shorter than
  // kEstimateStillFor holds the estimate instead of raising it.
  const auto measured = bar_->moved_at - bar_->measure_from;
  // Both tests also keep the rate from dividing by zero time or being zero itself.
  if (measured < kEstimateAfter || bar_->written <= bar_->measure_bytes) return std::nullopt;
  const auto moved = static_cast<double>(bar_->written - bar_->measure_bytes);
  const double per_second = moved / std::chrono::duration<double>(measured).count();
  // For example, 2000 bytes in 4 s is 500 a second; with 1250 bytes left that gives 2.5, rounded
  // up to 3 seconds.
  const double seconds = static_cast<double>(bar_->length - bar_->written) / per_second;
  constexpr double kLongest = 99 * 3600;  // a crawl at a few bytes a second
  return std::chrono::seconds(static_cast<long long>(std::ceil(std::min(seconds, kLongest))));
}

std::vector<std::string> ProgressLabel(const ProgressDisplay& display) {
  std::vector<std::string> label{display.image, texts::Percent(display.percent)};
  if (display.left) label.push_back(texts::TimeLeft(*display.left));
  return label;
}

}  // namespace box_update
