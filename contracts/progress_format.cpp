/*
 * Writes a progress record as "key=value" lines and reads it back. The reader accepts the keys in
 * any order and fills the record's numbers only after all four keys have been found and agree with
 * one another.
 */
#include "contracts/progress_format.h"

#include <charconv>

namespace progress {
namespace {

std::optional<std::uint64_t> Decimal(std::string_view text) {
  std::uint64_t value = 0;
  // The largest 19-digit number, just under 10^19, still fits in 64 bits, whose limit is about 1.8
  // * 10^19.
  if (text.empty() || text.size() > 19) return std::nullopt;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

}  // namespace

std::string FormatProgress(const ProgressRecord& record) {
  return "image=" + record.image + "\nlength=" + std::to_string(record.length) +
         "\nwritten=" + std::to_string(record.written) + "\ncomplete=" + (record.complete ? "1" : "0") + "\n";
}

std::optional<ProgressRecord> ParseProgress(std::string_view content) {
  ProgressRecord record;
  std::optional<std::uint64_t> length, written, complete;
  bool has_image = false;
  while (!content.empty()) {
    const std::size_t end = content.find('\n');
    // A last line without its line feed is a file cut short.
    if (end == std::string_view::npos) return std::nullopt;
    const std::string_view line = content.substr(0, end);
    content.remove_prefix(end + 1);
    const std::size_t equals = line.find('=');
    // A line without '=' is skipped, as is an unknown key further down.
    if (equals == std::string_view::npos) continue;
    const std::string_view key = line.substr(0, equals);
    // Only the first '=' parts the line, so an image name may hold more of them.
    const std::string_view value = line.substr(equals + 1);
    if (key == "image") {
      record.image = std::string(value);
      has_image = true;
    } else if (key == "length") {
      length = Decimal(value);
      if (!length) return std::nullopt;
    } else if (key == "written") {
      written = Decimal(value);
      if (!written) return std::nullopt;
    } else if (key == "complete") {
      complete = Decimal(value);
      if (!complete || *complete > 1) return std::nullopt;
    }
  }
  // Written may equal length even while complete is 0; when a key is repeated, its last value
  // counts.
  if (!has_image || !length || !written || !complete || *written > *length) return std::nullopt;
  record.length = *length;
  record.written = *written;
  record.complete = *complete == 1;
  return record;
}

}  // namespace progress
