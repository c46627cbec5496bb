// The program's arguments as the loaders count them: split by the platform,
// with empty arguments passed over.
#pragma once

#include <string>
#include <vector>

namespace platform {

std::vector<std::string> ProgramArguments(int argc, char** argv);

}  // namespace platform
