// Bytes as lower-case hex, the form SHA256SUMS and key ids use.
#pragma once

#include <cstddef>
#include <string>

namespace signature {

std::string LowerHex(const unsigned char* bytes, std::size_t size);

}  // namespace signature
