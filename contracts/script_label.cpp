/*
 * Cuts a label out of a line from the front, each cut leaving the rest for the next.
 */
#include "contracts/script_label.h"

namespace contracts {

std::string NextToken(std::string& source, char separator) {
  std::string token;
  if (source.empty()) return token;
  const std::size_t at = source.find(separator);
  if (at == std::string::npos) {
    token.swap(source);
  } else {
    token = source.substr(0, at);
    source.erase(0, at + 1);
  }
  return token;
}

std::string ScriptLabel(std::string second_line) {
  NextToken(second_line, '"');
  NextToken(second_line, '.');
  const std::size_t bin = second_line.find(".bin");
  // For "fw.v108.bin" the rest is now "v108.bin", with ".bin" at 4; "fw.bin" leaves no ".bin".
  if (bin == std::string::npos || bin < 2) return {};
  return NextToken(second_line, '.');
}

}  // namespace contracts
