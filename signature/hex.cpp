/*
 * Writes each byte as two digits, high half first: 0x0A gives "0a", and no bytes give an empty
 * string.
 */
#include "signature/hex.h"

namespace signature {

std::string LowerHex(const unsigned char* bytes, std::size_t size) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string hex;
  hex.reserve(2 * size);
  for (std::size_t i = 0; i < size; ++i) {
    hex += kDigits[bytes[i] >> 4];
    hex += kDigits[bytes[i] & 0xF];
  }
  return hex;
}

}  // namespace signature
