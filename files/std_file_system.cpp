/*
 * Answers the update window's file questions with std::filesystem and streams, and keeps no state
 * of its own. Relative names and FindFirst go by the current directory of the process, so a
 * SetCurrentDirectory call changes what later calls see. FindFirst and ListFiles both walk
 * folders, but a walk that breaks off still counts for the first and voids the result of the
 * second.
 */
#include "files/std_file_system.h"

#include <algorithm>
#include <cctype>
#include <fstream>
#include <stdexcept>
#include <vector>

#include "platform/file_access.h"
#include "util/file_mask.h"
#include "util/fold_case.h"

namespace box_update {
namespace fs = std::filesystem;

namespace {

// NTFS lists a folder in upper-cased name order; sorting the same way keeps
// "the first entry found" the same on every system.
bool NameOrder(const FoundEntry& a, const FoundEntry& b) {
  const std::string fa = Folded(a.name), fb = Folded(b.name);
  // Names equal but for case, such as "A.bin" and "a.bin", are told apart by their raw characters,
  // so the order never depends on how the system lists them.
  return fa != fb ? fa < fb : a.name < b.name;
}

}  // namespace

bool StdFileSystem::IsFile(const fs::path& name) const {
  std::error_code error;
  return fs::is_regular_file(name, error);
}

std::optional<FoundEntry> StdFileSystem::FindFirst(const std::string& pattern) const {
  std::vector<FoundEntry> found;
  std::error_code error;
  // The order of a directory walk is unspecified, so all matches are collected before the smallest
  // is picked. An error ends the walk, and the matches found up to then still count.
  for (fs::directory_iterator it(fs::current_path(error), error), end; !error && it != end;
       it.increment(error)) {
    const std::string name = it->path().filename().string();
    if (!MatchesPattern(name, pattern)) continue;
    // A separate error code keeps an entry of unreadable type from ending the walk; it is taken as
    // no file.
    std::error_code type_error;
    found.push_back({name, it->is_regular_file(type_error)});
  }
  if (found.empty()) return std::nullopt;
  return *std::min_element(found.begin(), found.end(), NameOrder);
}

std::optional<std::chrono::system_clock::time_point> StdFileSystem::LastWriteTime(
    const fs::path& name) const {
  // Folders have a write time too, so they are ruled out first.
  if (!IsFile(name)) return std::nullopt;
  std::error_code error;
  const auto time = fs::last_write_time(name, error);
  if (error) return std::nullopt;
  return std::chrono::time_point_cast<std::chrono::system_clock::duration>(
      std::chrono::file_clock::to_sys(time));
}

bool StdFileSystem::Remove(const fs::path& name) {
  std::error_code error;
  // The link itself is examined, not its target, so a link to a folder can be deleted. A real
  // folder is turned away because fs::remove would delete an empty one.
  if (fs::is_directory(fs::symlink_status(name, error))) return false;
  return fs::remove(name, error);
}

fs::path StdFileSystem::CurrentDirectory() const { return fs::current_path(); }

void StdFileSystem::SetCurrentDirectory(const fs::path& folder) {
  std::error_code error;
  fs::current_path(folder, error);
  if (error) {
    throw std::runtime_error("Cannot enter the folder \"" + folder.string() + "\": " + error.message());
  }
}

std::optional<std::string> StdFileSystem::ReadBytes(const fs::path& name) const {
  std::error_code error;
  if (fs::is_directory(name, error)) return std::nullopt;
  // Shared for writing, replacing and deleting: the loaders rename their
  // progress records over the file while the window reads it.
  return platform::ReadWholeFile(name);
}

void StdFileSystem::WriteBytes(const fs::path& name, const std::string& bytes) {
  std::ofstream out(name, std::ios::binary | std::ios::trunc);
  if (out) out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  // Buffered bytes may fail only when they are flushed, so the stream is closed before the last
  // check.
  if (out) out.close();
  if (!out) throw std::runtime_error("Cannot create file \"" + name.string() + "\"");
}

std::optional<std::vector<FoundEntry>> StdFileSystem::ListFiles(const fs::path& folder) const {
  std::vector<FoundEntry> found;
  std::error_code error;
  fs::recursive_directory_iterator it(folder, error);
  for (const fs::recursive_directory_iterator end; !error && it != end; it.increment(error)) {
    std::error_code type_error;
    const fs::file_status status = it->symlink_status(type_error);
    if (fs::is_directory(status)) continue;
    const auto relative = it->path().lexically_relative(folder).generic_u8string();
    found.push_back({std::string(relative.begin(), relative.end()), fs::is_regular_file(status)});
  }
  // A partial list is dropped, so a caller can't take it for the whole folder.
  if (error) return std::nullopt;
  return found;
}

}  // namespace box_update
