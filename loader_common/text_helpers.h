// Small text helpers both loaders use on product strings, replies and log
// lines.
#pragma once

#include <string>
#include <string_view>

namespace loader {

bool Contains(std::string_view text, std::string_view part);
// Whether `part` occurs in `text` at its second character or later (1-based
// position 2 on); only the first occurrence counts.
bool ContainsAfterFirst(std::string_view text, std::string_view part);
std::string UpperHex(unsigned value);

}  // namespace loader
