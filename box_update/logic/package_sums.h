// A package damaged on its way (a bad download, a half-copied folder) must not
// reach the box: when the start folder holds the SHA256SUMS its publisher
// packed, every file it lists is checked before an update script runs.
#pragma once

#include <filesystem>
#include <optional>
#include <string>

#include "files/file_system.h"

namespace box_update {

// Why the package must not be used, naming the first bad or missing file; nothing
// when every listed file matches, or when `start_folder` holds no SHA256SUMS
// (a package laid out by hand still works as it always did).
std::optional<std::string> DamagedPackage(const FileSystem& files, const std::filesystem::path& start_folder);

}  // namespace box_update
