// The token and number routines that both loaders use on arguments and replies.
#pragma once

#include <cstdint>
#include <string>

namespace loader {

// Cuts off everything before the first `separator` (which goes too) into
// `token`; without a separator the whole text becomes the token.
void CutToken(std::string& text, char separator, std::string& token);

// Cuts a token and reads it as a signed number: optional sign, then decimal
// digits, or hex digits after '$', 'x', 'X', "0x" or "0X". Reading stops at
// the first character that does not fit, and the sign counts only when the
// whole token was read. No digits give 0; a value beyond 32 bits saturates.
std::int32_t NextNumber(std::string& text, char separator);

}  // namespace loader
