/*
 * Keeps a file system in a map from path text to contents. Paths are not normalized, so a file is
 * found only under the spelling it was written with.
 */
#include "tests/fakes/form_ports.h"

#include "util/file_mask.h"

namespace fuzz {

bool MemoryFiles::IsFile(const std::filesystem::path& name) const { return files.count(name.string()) > 0; }

// The map is ordered, so the match returned is the first by name, not by time of writing.
std::optional<box_update::FoundEntry> MemoryFiles::FindFirst(const std::string& pattern) const {
  for (const auto& [name, bytes] : files) {
    if (box_update::MatchesPattern(name, pattern)) return box_update::FoundEntry{name, true};
  }
  return std::nullopt;
}

std::optional<std::chrono::system_clock::time_point> MemoryFiles::LastWriteTime(
    const std::filesystem::path& name) const {
  if (!IsFile(name)) return std::nullopt;
  // Files that exist all share one time, the clock's epoch; a missing file has none.
  return std::chrono::system_clock::time_point{};
}

bool MemoryFiles::Remove(const std::filesystem::path& name) { return files.erase(name.string()) > 0; }

std::optional<std::string> MemoryFiles::ReadBytes(const std::filesystem::path& name) const {
  const auto found = files.find(name.string());
  if (found == files.end()) return std::nullopt;
  return found->second;
}

void MemoryFiles::WriteBytes(const std::filesystem::path& name, const std::string& bytes) {
  files[name.string()] = bytes;
}

}  // namespace fuzz
