/*
 * Resolves the /proc/self/exe link and drops the file name; a failed read gives an empty path.
 */
#include <system_error>

#include "platform/program_folder.h"

namespace platform {

std::filesystem::path ProgramFolder() {
  std::error_code error;
  const auto exe = std::filesystem::read_symlink("/proc/self/exe", error);
  if (error) return {};
  return exe.parent_path();
}

}  // namespace platform
