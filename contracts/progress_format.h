// The progress file: how far a loader is with the image it sends, for the
// update window to show. A channel of its own beside the logs, which stay as
// they are. The loader replaces the whole file at once (a temporary file
// renamed over it), so a reader sees either the old or the new content.
//
// The content, when it is written and how readers treat it: "The progress
// file" in docs/loaders.md.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace progress {

inline constexpr const char* kProgressFile = "HID_progress.txt";
inline constexpr const char* kProgressTempFile = "HID_progress.tmp";

struct ProgressRecord {
  std::string image;
  std::uint64_t length = 0;
  std::uint64_t written = 0;
  bool complete = false;

  bool operator==(const ProgressRecord&) const = default;
};

std::string FormatProgress(const ProgressRecord& record);
// Nothing for content that is not a whole record, or whose written bytes
// exceed its length.
std::optional<ProgressRecord> ParseProgress(std::string_view content);

}  // namespace progress
