// The files and folders the update window works with. Names are relative to
// the current directory unless absolute. The portable adapter
// StdFileSystem (portable/std_file_system.h) is the real thing.
//
// Blocking: each operation touches the local file system once and returns.
// Failures: the operations that only look (IsFile, FindFirst, LastWriteTime,
// ReadBytes) answer "nothing"; Remove answers false; SetCurrentDirectory and
// WriteBytes throw std::runtime_error with a text fit for the user.
#pragma once

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace box_update {

struct FoundEntry {
  std::string name;
  bool is_file = false;  // false for a folder (or anything else that is no file)
};

class FileSystem {
 public:
  virtual ~FileSystem() = default;

  // True when `name` exists and is a regular file (not a folder).
  virtual bool IsFile(const std::filesystem::path& name) const = 0;
  // The first entry of the current directory whose whole name matches
  // `pattern` ("*" any run of characters, "?" one character, letters without
  // regard to case), as the directory search returns them; nothing when none
  // matches. Adapters return them in name order, as NTFS does.
  virtual std::optional<FoundEntry> FindFirst(const std::string& pattern) const = 0;
  // Last-write time of a file; nothing when there is no such file.
  virtual std::optional<std::chrono::system_clock::time_point> LastWriteTime(
      const std::filesystem::path& name) const = 0;
  // Deletes a file; false when it was not there or could not be deleted.
  virtual bool Remove(const std::filesystem::path& name) = 0;
  virtual std::filesystem::path CurrentDirectory() const = 0;
  virtual void SetCurrentDirectory(const std::filesystem::path& folder) = 0;
  // The whole content of a file; nothing when it cannot be opened.
  virtual std::optional<std::string> ReadBytes(const std::filesystem::path& name) const = 0;
  // Replaces the file's content.
  virtual void WriteBytes(const std::filesystem::path& name, const std::string& bytes) = 0;
  // Everything but folders under `folder`, subfolders walked, each by its path
  // relative to `folder` with '/' between folders (UTF-8), in no set order;
  // is_file false for a link (to a folder too: it is not walked) or a special
  // file. Nothing when the folder cannot be walked to its end.
  virtual std::optional<std::vector<FoundEntry>> ListFiles(const std::filesystem::path& folder) const = 0;
};

}  // namespace box_update
