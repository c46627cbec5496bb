// A package damaged on its way (a bad download, a half-copied folder) must not
// reach the box: when the start folder holds the SHA256SUMS its publisher
// packed, every file it lists is checked before an update script runs.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "files/file_system.h"

namespace box_update {

// The first issue of a package's SHA256SUMS (its text `sums`) against the
// files under `start_folder`: what it concerns (the quoted path, or
// SHA256SUMS for a malformed line) and the issue in words. Each listed file
// is read once and hashed with the system's SHA-256; nothing after the first
// issue is read.
struct SumsProblem {
  std::string subject;
  std::string words;
};
std::optional<SumsProblem> FirstSumsProblem(const FileSystem& files,
                                            const std::filesystem::path& start_folder, std::string_view sums);

// Why the package must not be used, naming the first bad or missing file; nothing
// when every listed file matches, or when `start_folder` holds no SHA256SUMS
// (a package laid out by hand still works as it always did).
std::optional<std::string> DamagedPackage(const FileSystem& files, const std::filesystem::path& start_folder);

}  // namespace box_update
