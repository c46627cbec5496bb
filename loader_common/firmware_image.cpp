#include "loader_common/firmware_image.h"

#include <algorithm>
#include <limits>
#include <optional>
#include <system_error>

#include "contracts/log_lines.h"
#include "loader_common/append_log.h"
#include "platform/file_access.h"

namespace loader {
namespace {

constexpr std::uintmax_t kLargestImage =
    static_cast<std::uintmax_t>(std::numeric_limits<std::int32_t>::max()) - kBlockBytes;

// The whole file, or nothing when it is not a regular file, is too large for
// the load log's count or cannot be read to its end: a half-read image must
// never be flashed.
std::optional<std::string> ReadImageFile(const std::string& file_name) {
  std::error_code error;
  // The arguments arrive as UTF-8; a plain string would be read in the ANSI
  // code page on Windows.
  const std::filesystem::path path(std::u8string(file_name.begin(), file_name.end()));
  if (!std::filesystem::is_regular_file(path, error)) return std::nullopt;
  const std::uintmax_t size = std::filesystem::file_size(path, error);
  if (error || size > kLargestImage) return std::nullopt;
  auto bytes = platform::ReadWholeFile(path);
  if (!bytes || bytes->size() > kLargestImage) return std::nullopt;
  return bytes;
}

}  // namespace

bool FirmwareImage::LoadFrom(const std::string& file_name) {
  if (file_name.empty()) return false;
  const auto bytes = ReadImageFile(file_name);
  if (!bytes) return false;
  position_ = 0;
  if (bytes->empty()) return true;
  length_ = static_cast<std::int32_t>(bytes->size());
  buffer_.assign(bytes->begin(), bytes->end());
  name_ = file_name;
  buffer_.resize(buffer_.size() + kBlockBytes, 0xFF);
  // "L=" shows the image length plus 1025, as every load log always has.
  // Nothing reads the number back (the verdict looks only for "C_Load=0"), so
  // it keeps that form rather than being corrected to the length.
  AppendLogLine(kLoadLog, "read file \"" + file_name + "\" L=" + std::to_string(length_ + 1025) + " " +
                              contracts::kLoadPosition + std::to_string(position_));
  return true;
}

void FirmwareImage::SendBlock(hid::HidPort& hid, hid::DeviceRecord& device) {
  const std::int32_t block_start = position_;
  for (int attempt = 0; attempt < kWriteAttemptsPerBlock; ++attempt) {
    const auto at = static_cast<std::size_t>(position_);
    if (at + hid::kReportSize > buffer_.size()) return;
    hid::Report report;
    std::copy_n(buffer_.begin() + static_cast<std::ptrdiff_t>(at), hid::kReportSize, report.begin());
    if (hid.Write(device, report)) position_ += static_cast<std::int32_t>(hid::kReportSize);
    if (position_ - block_start >= kBlockBytes) return;
  }
}

void FirmwareImage::LogCompletion(const std::filesystem::path& marker_file) const {
  const std::string count = std::to_string(position_);
  AppendLogLine(kLoadLog, std::string(contracts::kLoadStop) + " " + count + " ");
  AppendLogLine(marker_file, ". " + count + " Bytes");
  AppendLogLine(marker_file, contracts::kFlashDone);
  AppendLogLine(marker_file, "> Finish ");
}

}  // namespace loader
