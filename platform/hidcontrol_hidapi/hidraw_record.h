// What the hidapi library keeps in a device record: a mark and the device's
// hidraw path, in the bytes before ProductString, so a byte copy of a record
// reaches the same device.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "hidaccess/hidcontrol_abi.h"

namespace hidraw_record {

inline constexpr std::size_t kPathLengthOffset = 8;
inline constexpr std::size_t kPathOffset = 10;
inline constexpr std::size_t kProductStringOffset = 526;
inline constexpr std::size_t kMaxPath = kProductStringOffset - kPathOffset;
inline constexpr std::size_t kMaxProduct = 255;

// Fills the whole record. False (record untouched) when the path is empty or
// does not fit before ProductString.
bool Pack(HidControlRecord& record, std::string_view path, std::string_view product);
// The path a record holds; nullopt for a record this library did not fill.
std::optional<std::string> PathOf(const HidControlRecord& record);
// A USB product string as 8-bit text: characters above 0xFF become '?'.
std::string Narrow(const wchar_t* text);

}  // namespace hidraw_record
