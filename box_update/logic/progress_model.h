// How far the running update script's loader is, from the progress file the
// loaders keep in the working folder (contracts/progress_format.h), for
// the window's bar and label.
//
// A bar belongs to one transfer of one image: percent never goes back within
// it and reaches 100 only when the loader calls the image complete. A new
// image name starts a new bar, and so does an image that starts over after it
// was complete (an update may send the same image twice). A file that is
// missing or cannot be read as a whole record means "unknown" for that poll;
// the bar is kept for when the file comes back.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>

#include "box_update/ports/clock.h"
#include "box_update/ports/progress_display.h"
#include "contracts/progress_format.h"
#include "files/file_system.h"

namespace box_update {

class ProgressModel {
 public:
  ProgressModel(const FileSystem& files, const Clock& clock) : files_(files), clock_(clock) {}

  // A new script run: forgets the last run's bars.
  void Start() {
    bar_.reset();
    last_record_.reset();
  }
  // Reads the progress file once; what the window is to show now.
  ProgressDisplay Poll();
  // The record the last poll read; nothing when there was none or it was no
  // whole record.
  const std::optional<progress::ProgressRecord>& last_record() const { return last_record_; }

  // How long a bar must be watched, and move, before it estimates the time left.
  static constexpr std::chrono::seconds kEstimateAfter{1};
  // How long no new bytes may come before the estimate goes: it could only
  // grow, and the user would read a growing number as progress. The first
  // new bytes after that start its measure afresh.
  static constexpr std::chrono::seconds kEstimateStillFor{3};
  // Longer image names keep their end, where the file name is.
  static constexpr std::size_t kMaxImageName = 28;

 private:
  struct Bar {
    std::string image;
    std::uint64_t length = 0;
    std::uint64_t written = 0;  // the most the loader has reported
    bool complete = false;
    std::chrono::steady_clock::time_point first_seen;
    // The estimate's measure: from where to the last poll that saw new bytes.
    std::chrono::steady_clock::time_point measure_from;
    std::uint64_t measure_bytes = 0;
    std::chrono::steady_clock::time_point moved_at;
  };

  void Follow(const progress::ProgressRecord& record, std::chrono::steady_clock::time_point now);

  std::optional<std::chrono::seconds> TimeLeft(std::chrono::steady_clock::time_point now) const;

  const FileSystem& files_;
  const Clock& clock_;
  std::optional<Bar> bar_;
  std::optional<progress::ProgressRecord> last_record_;
};

// The label's pieces for a known stage: image, percent, time left when known.
std::vector<std::string> ProgressLabel(const ProgressDisplay& display);

}  // namespace box_update
