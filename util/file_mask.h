// Name matching for the USB monitor's storage walk and for directory searches.
#pragma once

#include <stdexcept>
#include <string_view>

namespace box_update {

class InvalidMask : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// File-mask rules: the whole name must match the whole mask; letters compare
// without regard to case; "*" is any run of characters, also none; "?" exactly
// one character; "[...]" one character of the set, with ranges "a-f" and
// negation by "!" right after "[". Throws InvalidMask for a set that is never
// closed.
bool MatchesMask(std::string_view name, std::string_view mask);

// Directory-search patterns: "*" and "?" as above, every other character
// literal (brackets included), letters without regard to case. Never throws.
bool MatchesPattern(std::string_view name, std::string_view pattern);

}  // namespace box_update
