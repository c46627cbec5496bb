// Base64 (RFC 4648, with padding) as PEM files and the signature file carry it.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace signature {

std::string ToBase64(std::string_view bytes);
// Nothing for anything but whole, padded base64 without blanks.
std::optional<std::string> FromBase64(std::string_view text);

}  // namespace signature
