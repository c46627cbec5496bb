// What the window shows of an update while its script runs, and right after:
// a bar and a short label below the text area. The logic decides every field;
// a toolkit only draws them.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace box_update {

enum class ProgressStage {
  Unknown,  // a script runs, but how far it is cannot be told: a busy bar
  Known,    // a determinate bar at `percent`
  Ended,    // the script has ended: no bar, only the label
};

struct ProgressDisplay {
  ProgressStage stage = ProgressStage::Unknown;
  // The label's pieces, in UTF-8 (an image's name as the file system has
  // it); a toolkit joins them with kLabelSeparator. Empty: no label.
  std::vector<std::string> label;

  // The numbers behind a known stage.
  std::string image;
  int percent = 0;  // 0..100; 100 only once the loader calls the image complete
  std::uint64_t bytes = 0;
  std::uint64_t length = 0;
  std::chrono::seconds elapsed{0};
  std::optional<std::chrono::seconds> left;  // once there is enough data to tell

  bool operator==(const ProgressDisplay&) const = default;
};

// " · " (U+00B7 between blanks), which the label's pieces are joined with.
inline constexpr char16_t kLabelSeparator[] = u" \u00B7 ";

}  // namespace box_update
