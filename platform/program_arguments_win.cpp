#include <windows.h>

#include "platform/command_line.h"
#include "platform/program_arguments.h"

namespace platform {

// The C runtime's argv follows other quoting rules (backslashes escape
// quotes); the loaders split the raw command line by their own rule.
std::vector<std::string> ProgramArguments(int /*argc*/, char** /*argv*/) {
  auto arguments = SplitCommandLine(GetCommandLineA());
  if (!arguments.empty()) arguments.erase(arguments.begin());  // the program itself
  return arguments;
}

}  // namespace platform
