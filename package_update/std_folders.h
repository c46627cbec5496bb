// The folder port over std::filesystem.
#pragma once

#include "package_update/package_io.h"

namespace package {

// Puts the folder port onto the real disk. It holds no state, so nothing carries over between
// calls; the two queries answer false on an error, and the other operations throw.
class StdFolders final : public FolderPort {
 public:
  bool Exists(const std::filesystem::path& path) const override;
  bool IsFolder(const std::filesystem::path& path) const override;
  void MakeFolders(const std::filesystem::path& folder) override;
  void MarkExecutable(const std::filesystem::path& file) override;
  void WritePrivate(const std::filesystem::path& file, const std::string& bytes) override;
  std::vector<ListedEntry> List(const std::filesystem::path& folder) const override;
};

}  // namespace package
