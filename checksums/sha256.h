// SHA-256 by the system's own library (libcrypto on Linux, CNG on Windows):
// every check of a package hashes through here, and a system library is
// several times faster than a portable loop on a large package.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace checksums {

using Sha256Digest = std::array<std::uint8_t, 32>;

// Nothing only when the system's library fails.
std::optional<Sha256Digest> Sha256(std::string_view bytes);
// In lower-case hex, as the package manifest lists it; empty when the library
// fails, which matches no listed sum.
std::string Sha256Hex(std::string_view bytes);

}  // namespace checksums
