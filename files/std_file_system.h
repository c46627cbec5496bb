// The file system port on plain standard C++ (std::filesystem and streams):
// the real thing on every platform; tests may wrap it to stage what a
// directory search returns first.
#pragma once

#include "files/file_system.h"

namespace box_update {

class StdFileSystem final : public FileSystem {
 public:
  bool IsFile(const std::filesystem::path& name) const override;
  std::optional<FoundEntry> FindFirst(const std::string& pattern) const override;
  std::optional<std::chrono::system_clock::time_point> LastWriteTime(
      const std::filesystem::path& name) const override;
  bool Remove(const std::filesystem::path& name) override;
  std::filesystem::path CurrentDirectory() const override;
  void SetCurrentDirectory(const std::filesystem::path& folder) override;
  std::optional<std::string> ReadBytes(const std::filesystem::path& name) const override;
  void WriteBytes(const std::filesystem::path& name, const std::string& bytes) override;
  std::optional<std::vector<FoundEntry>> ListFiles(const std::filesystem::path& folder) const override;
};

}  // namespace box_update
