/*
 * Finds a part within a text, byte for byte, and writes numbers as upper-case hex without prefix
 * or padding.
 */
#include "loader_common/text_helpers.h"

namespace loader {

bool Contains(std::string_view text, std::string_view part) {
  return text.find(part) != std::string_view::npos;
}

bool ContainsAfterFirst(std::string_view text, std::string_view part) {
  const std::size_t at = text.find(part);
  return at != std::string_view::npos && at >= 1;
}

std::string UpperHex(unsigned value) {
  static constexpr char kDigits[] = "0123456789ABCDEF";
  std::string out;
  // Testing after the body makes 0 give "0"; 26 puts "A", then "1" before it.
  do {
    out.insert(out.begin(), kDigits[value % 16]);
    value /= 16;
  } while (value != 0);
  return out;
}

}  // namespace loader
