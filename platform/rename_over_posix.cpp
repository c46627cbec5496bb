/*
 * Relies on POSIX rename, which replaces an existing target atomically.
 */
#include <cstdio>

#include "platform/rename_over.h"

namespace platform {

bool RenameOver(const std::filesystem::path& from, const std::filesystem::path& to) {
  return std::rename(from.c_str(), to.c_str()) == 0;
}

}  // namespace platform
