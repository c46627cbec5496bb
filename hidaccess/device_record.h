// The HID access library's device list as the programs hold it. The byte
// layout and the table and report sizes live in record_layout.h.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "hidaccess/record_layout.h"

namespace hid {

using Report = std::array<std::uint8_t, kReportSize>;

// One found device. Only ProductString is ours to read; every other byte
// belongs to the library, which must be able to work from a byte copy.
struct DeviceRecord {
  std::array<std::uint8_t, kRecordSize> bytes{};

  std::string ProductString() const { return ReadProductString(bytes); }
  // Cut to 255 characters. For libraries and fakes.
  void SetProductString(std::string_view text) { WriteProductString(bytes, text); }
};

static_assert(sizeof(DeviceRecord) == kRecordSize, "DeviceRecord must be 1040 bytes");

using DeviceTable = std::array<DeviceRecord, kTableSize>;

}  // namespace hid
