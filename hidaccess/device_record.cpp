/*
 * Keeps the product string inside the record's own bytes as a length byte followed by the
 * characters, with no terminating zero; a text of 300 characters is stored as its first 255.
 */
#include "hidaccess/device_record.h"

#include <algorithm>

namespace hid {

std::string DeviceRecord::ProductString() const {
  const std::size_t length = bytes[kProductStringOffset];
  const auto* first = bytes.data() + kProductStringOffset + 1;
  return std::string(reinterpret_cast<const char*>(first), length);
}

void DeviceRecord::SetProductString(std::string_view text) {
  const std::size_t length = std::min(text.size(), kProductStringMax);
  bytes[kProductStringOffset] = static_cast<std::uint8_t>(length);
  std::copy_n(text.begin(), length, bytes.begin() + kProductStringOffset + 1);
}

}  // namespace hid
