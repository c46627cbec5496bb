// The progress file: how far a loader is with the image it sends, for the
// update window to show. A channel of its own beside the logs, which stay as
// they are. The loader replaces the whole file at once (a temporary file
// renamed over it), so a reader sees either the old or the new content.
//
// Content: four lines "key=value", each ended by a line feed, in this order:
//   image=<the image's file name as the command line gives it>
//   length=<bytes the loader sends for the image: whole 1024-byte blocks>
//   written=<bytes of them the device has taken so far; never more>
//   complete=<1 once the loader has logged the image as sent, else 0>
// Readers ignore lines they do not know and refuse content without the four
// keys or with numbers that are not plain decimals.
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
