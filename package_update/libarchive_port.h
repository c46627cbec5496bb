// The archive port over libarchive: zip (deflated) and tar.gz (POSIX ustar/pax)
// written with a fixed time and owner, so the same tree gives the same bytes.
#pragma once

#include "package_update/package_io.h"

namespace package {

class LibArchive final : public ArchivePort {
 public:
  explicit LibArchive(SizeLimits limits = kSizeLimits) : limits_(limits) {}
  void Write(const std::filesystem::path& archive, ArchiveFormat format,
             const std::vector<ArchiveEntry>& entries) override;
  std::vector<ArchiveEntry> Read(const std::filesystem::path& archive, std::string& error) const override;

 private:
  SizeLimits limits_;
};

}  // namespace package
