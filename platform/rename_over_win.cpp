#include <windows.h>

#include "platform/rename_over.h"

namespace platform {

// A plain rename refuses an existing target on Windows; the wide form reaches
// folders whose names the ANSI code page cannot hold.
bool RenameOver(const std::filesystem::path& from, const std::filesystem::path& to) {
  return MoveFileExW(from.c_str(), to.c_str(), MOVEFILE_REPLACE_EXISTING) != 0;
}

}  // namespace platform
