// The loaders' splitting of a Windows command line into arguments. Input: the
// command line as the system hands it over.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/command_line.h"
#include "tests/fakes/work_folder.h"

namespace {

using fuzz::Check;

bool IsSeparator(char c) { return static_cast<unsigned char>(c) <= 0x20; }

// Without quotes the line splits at every run of separators.
std::vector<std::string> PlainSplit(std::string_view line) {
  std::vector<std::string> words;
  std::string word;
  for (const char c : line) {
    if (IsSeparator(c)) {
      if (!word.empty()) words.push_back(word);
      word.clear();
    } else {
      word += c;
    }
  }
  if (!word.empty()) words.push_back(word);
  return words;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view line(reinterpret_cast<const char*>(data), size);
  const auto arguments = platform::SplitCommandLine(line);
  std::size_t total = 0;
  for (const auto& argument : arguments) {
    Check(!argument.empty(), "an empty argument");
    Check(argument.find('"') == std::string::npos, "a quote kept in an argument");
    total += argument.size();
  }
  Check(total <= size, "arguments longer than the line");
  if (line.find('"') == std::string_view::npos) {
    Check(arguments == PlainSplit(line), "a line without quotes split differently");
  }
  // Quoting every argument and joining them gives the same arguments back.
  std::string quoted;
  for (const auto& argument : arguments) quoted += " \"" + argument + "\"";
  Check(platform::SplitCommandLine(quoted) == arguments, "quoted arguments read back differently");
  return 0;
}
