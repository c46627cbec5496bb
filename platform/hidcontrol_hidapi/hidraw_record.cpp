/*
 * Packs a device path and a product string into a fixed-layout byte record, and reads the path
 * back. Pack and PathOf share the mark and the header's offsets, so a change to the layout has to
 * reach both.
 */
#include "platform/hidcontrol_hidapi/hidraw_record.h"

#include <algorithm>
#include <array>
#include <cstring>

namespace hidraw_record {
namespace {

// Eight bytes, exactly filling the space before kPathLengthOffset.
constexpr std::array<std::uint8_t, 8> kMark = {'H', 'I', 'D', 'R', 'A', 'W', '0', '1'};

}  // namespace

bool Pack(HidControlRecord& record, std::string_view path, std::string_view product) {
  if (path.empty() || path.size() > kMaxPath) return false;
  std::memset(record.bytes, 0, sizeof record.bytes);
  std::copy(kMark.begin(), kMark.end(), record.bytes);
  // Low byte first: a length of 300 is stored as 44 and 1, which PathOf joins again as 44 + 256.
  record.bytes[kPathLengthOffset] = static_cast<std::uint8_t>(path.size() & 0xFF);
  record.bytes[kPathLengthOffset + 1] = static_cast<std::uint8_t>(path.size() >> 8);
  std::memcpy(record.bytes + kPathOffset, path.data(), path.size());
  // Cut at 255 bytes, the most that the single length byte can tell.
  const std::size_t length = std::min(product.size(), kMaxProduct);
  record.bytes[kProductStringOffset] = static_cast<std::uint8_t>(length);
  std::memcpy(record.bytes + kProductStringOffset + 1, product.data(), length);
  return true;
}

std::optional<std::string> PathOf(const HidControlRecord& record) {
  if (!std::equal(kMark.begin(), kMark.end(), record.bytes)) return std::nullopt;
  const std::size_t length = static_cast<std::size_t>(record.bytes[kPathLengthOffset]) |
                             (static_cast<std::size_t>(record.bytes[kPathLengthOffset + 1]) << 8);
  // Keeps the copy below inside the path field even when the mark matches but the length bytes are
  // damaged.
  if (length == 0 || length > kMaxPath) return std::nullopt;
  return std::string(reinterpret_cast<const char*>(record.bytes + kPathOffset), length);
}

std::string Narrow(const wchar_t* text) {
  std::string out;
  if (text == nullptr) return out;
  for (; *text != L'\0'; ++text) {
    const auto code = static_cast<unsigned long>(*text);
    out.push_back(code <= 0xFF ? static_cast<char>(code) : '?');
  }
  return out;
}

}  // namespace hidraw_record
