#include <windows.h>

#include <string>

#include "platform/command_line.h"
#include "platform/program_arguments.h"

namespace platform {

namespace {

// UTF-8 keeps every letter of a name the ANSI code page cannot hold, and its
// bytes of a letter are never a blank or a quote, so the split is unchanged.
std::string Utf8(const wchar_t* wide) {
  const int length = WideCharToMultiByte(CP_UTF8, 0, wide, -1, nullptr, 0, nullptr, nullptr);
  if (length <= 1) return {};
  std::string text(static_cast<std::size_t>(length), '\0');
  WideCharToMultiByte(CP_UTF8, 0, wide, -1, text.data(), length, nullptr, nullptr);
  text.resize(static_cast<std::size_t>(length - 1));
  return text;
}

}  // namespace

// The C runtime's argv follows other quoting rules (backslashes escape
// quotes); the loaders split the raw command line by their own rule.
std::vector<std::string> ProgramArguments(int /*argc*/, char** /*argv*/) {
  auto arguments = SplitCommandLine(Utf8(GetCommandLineW()));
  if (!arguments.empty()) arguments.erase(arguments.begin());  // the program itself
  return arguments;
}

}  // namespace platform
