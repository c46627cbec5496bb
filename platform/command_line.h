// The loaders' own reading of a Windows command line: the argument source of
// program_arguments_win.cpp, portable so that its tests and fuzzing run anywhere.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace platform {

// Splits `command_line` into arguments: every character up to 0x20 separates
// arguments; a double quote opens a run (ended by the next double quote or
// the end of the line) in which blanks belong to the argument; the quotes
// themselves are dropped. An empty pair "" where an argument would begin is
// passed over like a blank, and no argument is ever empty. The first argument
// is normally the program's own name.
std::vector<std::string> SplitCommandLine(std::string_view command_line);

}  // namespace platform
