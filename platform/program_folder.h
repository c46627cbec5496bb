// Where the running executable lies, so that libraries beside it are loaded by
// absolute path and never through the working directory.
#pragma once

#include <filesystem>

namespace platform {

// The absolute folder of the running executable; empty if it cannot be told.
std::filesystem::path ProgramFolder();

}  // namespace platform
