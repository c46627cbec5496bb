/*
 * Walks the line once with a single index: separators and leading empty pairs are skipped, then
 * one argument is gathered from bare characters and quoted runs.
 */
#include "platform/command_line.h"

namespace platform {
namespace {

// The cast keeps bytes above 0x7F from turning negative and counting as separators.
bool IsSeparator(char c) { return static_cast<unsigned char>(c) <= 0x20; }

}  // namespace

std::vector<std::string> SplitCommandLine(std::string_view command_line) {
  std::vector<std::string> arguments;
  std::size_t at = 0;
  while (at < command_line.size()) {
    if (IsSeparator(command_line[at])) {
      ++at;
      continue;
    }
    if (command_line.compare(at, 2, "\"\"") == 0) {
      at += 2;
      continue;
    }
    std::string argument;
    while (at < command_line.size() && !IsSeparator(command_line[at])) {
      if (command_line[at] != '"') {
        argument += command_line[at++];
        continue;
      }
      // A quote may open in mid-argument: a"b c"d becomes the one argument "ab cd".
      const std::size_t close = command_line.find('"', at + 1);
      const std::size_t stop = close == std::string_view::npos ? command_line.size() : close;
      argument.append(command_line.substr(at + 1, stop - at - 1));
      at = close == std::string_view::npos ? stop : close + 1;
    }
    // A lone quote at the very end gives nothing; it is no argument.
    if (!argument.empty()) arguments.push_back(std::move(argument));
  }
  return arguments;
}

}  // namespace platform
