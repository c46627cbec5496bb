#include <windows.h>

#include "platform/rename_over.h"

namespace platform {

// A plain rename refuses an existing target on Windows.
bool RenameOver(const std::filesystem::path& from, const std::filesystem::path& to) {
  return MoveFileExA(from.string().c_str(), to.string().c_str(), MOVEFILE_REPLACE_EXISTING) != 0;
}

}  // namespace platform
