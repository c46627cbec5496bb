// Little-endian 32-bit fields, as the system's notification records hold them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

namespace box_update {

// The caller has checked that offset + 4 bytes lie inside `bytes`.
inline std::uint32_t ReadU32(std::span<const std::uint8_t> bytes, std::size_t offset) {
  std::uint32_t value = 0;
  for (std::size_t i = 0; i < 4; ++i) value |= std::uint32_t{bytes[offset + i]} << (8 * i);
  return value;
}

inline void WriteU32(std::uint8_t* at, std::uint32_t value) {
  for (std::size_t i = 0; i < 4; ++i) at[i] = static_cast<std::uint8_t>(value >> (8 * i));
}

}  // namespace box_update
