// Whether a text holds a part, the test the window's decisions are written in
// (case-sensitive, anywhere in the text).
#pragma once

#include <string_view>

namespace box_update {

inline bool Contains(std::string_view text, std::string_view part) {
  return text.find(part) != std::string_view::npos;
}

}  // namespace box_update
