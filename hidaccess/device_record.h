// The HID access library's device list, as every program and library of the
// suite lays it out. The layout is part of a binary contract with libraries we
// do not build ourselves, so it is fixed to the byte.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace hid {

inline constexpr std::size_t kRecordSize = 1040;
inline constexpr std::size_t kProductStringOffset = 526;
inline constexpr std::size_t kProductStringMax = 255;
inline constexpr std::size_t kTableSize = 32;
inline constexpr std::size_t kReportSize = 64;

using Report = std::array<std::uint8_t, kReportSize>;

// One found device. Only ProductString is ours to read; every other byte
// belongs to the library, which must be able to work from a byte copy.
struct DeviceRecord {
  std::array<std::uint8_t, kRecordSize> bytes{};

  // The counted 8-bit string at offset 526: a length byte, then the text.
  std::string ProductString() const;
  // Writes the counted string, cut to 255 characters. For libraries and fakes.
  void SetProductString(std::string_view text);
};

static_assert(sizeof(DeviceRecord) == kRecordSize, "DeviceRecord must be 1040 bytes");

using DeviceTable = std::array<DeviceRecord, kTableSize>;

}  // namespace hid
