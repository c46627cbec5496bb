// Case folding for names that compare without regard to case (file names,
// registry keys and values, file masks): 8-bit text, folded to upper case by
// the C locale, as the system's own comparisons of these names do.
#pragma once

#include <cctype>
#include <string>

namespace box_update {

inline char Folded(char c) { return static_cast<char>(std::toupper(static_cast<unsigned char>(c))); }

inline std::string Folded(std::string text) {
  for (char& c : text) c = Folded(c);
  return text;
}

}  // namespace box_update
