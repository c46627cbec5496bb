// How our HID libraries for real devices keep a device in a record: a mark of
// the library, then the device's path as a 16-bit length and its bytes, all
// before ProductString, so a byte copy of a record reaches the same device.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "hidaccess/record_layout.h"

namespace hidcontrol {

using RecordMark = std::array<std::uint8_t, 8>;

inline constexpr std::size_t kPathLengthOffset = 8;
inline constexpr std::size_t kPathOffset = 10;
inline constexpr std::size_t kMaxPath = hid::kLibraryAreaSize - kPathOffset;

// Fills the whole record (product cut to 255 characters). False, with the
// record untouched, when the path is empty or does not fit.
bool PackDevicePath(HidControlRecord& record, const RecordMark& mark, std::string_view path,
                    std::string_view product);
// The path a record holds; nullopt for a record without `mark` or whose
// length runs past the library's area.
std::optional<std::string> DevicePathOf(const HidControlRecord& record, const RecordMark& mark);

}  // namespace hidcontrol
