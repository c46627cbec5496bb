// What the window will make of an instruction text (D1.txt, D3.txt): rich text
// (RTF) or plain text, and how many lines it shows.
#pragma once

#include <cstddef>
#include <string>

namespace package {

struct ShownText {
  std::size_t lines = 0;
  std::string problem;  // why the window cannot show it; empty when it can
};

ShownText ReadInstructionText(const std::string& bytes);

}  // namespace package
