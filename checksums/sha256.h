// SHA-256 of a byte string, as the package manifest lists it (lower-case hex).
#pragma once

#include <string>
#include <string_view>

namespace checksums {

std::string Sha256Hex(std::string_view bytes);

}  // namespace checksums
