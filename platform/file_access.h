// Files opened by their path as the system spells it, so that a folder whose
// name lies outside the ANSI code page of Windows is reached all the same.
#pragma once

#include <cstdio>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>

namespace platform {

struct FileCloser {
  void operator()(std::FILE* file) const { std::fclose(file); }
};
using FilePointer = std::unique_ptr<std::FILE, FileCloser>;

// std::fopen's modes ("ab", "wb", ...); null when the file cannot be opened.
FilePointer OpenFile(const std::filesystem::path& file, const char* mode);

// The whole file, or nothing when it cannot be opened or read to its end.
// Other processes may write, replace or delete the file while it is read: a
// writer that renames a new version over it is never turned away by a reader.
std::optional<std::string> ReadWholeFile(const std::filesystem::path& file);

}  // namespace platform
