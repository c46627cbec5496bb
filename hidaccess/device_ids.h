// The ids the box's bootloader shows on USB: ST's vendor id and one product id
// per bootloader kind. The loaders and the window search by them, and the
// virtual box and its USB forms take them on.
#pragma once

#include <cstdint>

namespace hid {

inline constexpr std::uint16_t kVendorId = 0x0483;
inline constexpr std::uint16_t kProductIdA = 0x572A;
inline constexpr std::uint16_t kProductIdB = 0x572B;

}  // namespace hid
