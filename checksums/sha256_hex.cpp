/*
 * Writes the digest as 64 characters, the high half of a byte first, so 0x0A becomes "0a".
 */
#include "checksums/sha256.h"

namespace checksums {

std::string Sha256Hex(std::string_view bytes) {
  const auto digest = Sha256(bytes);
  if (!digest) return {};
  static constexpr char kHex[] = "0123456789abcdef";
  std::string hex;
  hex.reserve(2 * digest->size());
  for (const std::uint8_t byte : *digest) {
    hex += kHex[byte >> 4];
    hex += kHex[byte & 0xF];
  }
  return hex;
}

}  // namespace checksums
