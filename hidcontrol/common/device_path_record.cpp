/*
 * Packs a device path into a record and gets it back: the mark in bytes 0 to 7, the length in 8
 * and 9, the path from 10 to at most 525.
 */
#include "hidcontrol/common/device_path_record.h"

#include <algorithm>
#include <cstring>

namespace hidcontrol {

bool PackDevicePath(HidControlRecord& record, const RecordMark& mark, std::string_view path,
                    std::string_view product) {
  if (path.empty() || path.size() > kMaxPath) return false;
  // Clears what an earlier device left behind, such as the tail of a longer path.
  std::memset(record.bytes, 0, sizeof record.bytes);
  std::copy(mark.begin(), mark.end(), record.bytes);
  // Low byte first: a length of 300 is stored as 44, then 1.
  record.bytes[kPathLengthOffset] = static_cast<std::uint8_t>(path.size() & 0xFF);
  record.bytes[kPathLengthOffset + 1] = static_cast<std::uint8_t>(path.size() >> 8);
  std::memcpy(record.bytes + kPathOffset, path.data(), path.size());
  hid::WriteProductString(hid::BytesOf(record), product);
  return true;
}

std::optional<std::string> DevicePathOf(const HidControlRecord& record, const RecordMark& mark) {
  // Checked first, because without the mark the length bytes mean nothing.
  if (!std::equal(mark.begin(), mark.end(), record.bytes)) return std::nullopt;
  const std::size_t length = static_cast<std::size_t>(record.bytes[kPathLengthOffset]) |
                             (static_cast<std::size_t>(record.bytes[kPathLengthOffset + 1]) << 8);
  if (length == 0 || length > kMaxPath) return std::nullopt;
  return std::string(reinterpret_cast<const char*>(record.bytes + kPathOffset), length);
}

}  // namespace hidcontrol
