// Moves a file onto another name in the same folder, replacing a file of that
// name in one step: a reader of `to` finds either its old or its new content.
#pragma once

#include <filesystem>

namespace platform {

// False when the file could not be moved; `to` is then unchanged.
bool RenameOver(const std::filesystem::path& from, const std::filesystem::path& to);

}  // namespace platform
