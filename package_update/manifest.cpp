/*
 * Builds the manifest text by hashing the bytes each tree entry holds, so no file on disk is read.
 */
#include "package_update/manifest.h"

#include "checksums/sha256.h"
#include "checksums/sha256sums.h"

namespace package {

std::string ManifestText(const PackageTree& tree) {
  std::string text;
  for (const auto& [path, file] : tree) {
    if (path != kManifest && path != kSignature)
      text += checksums::SumsLine(checksums::Sha256Hex(file.bytes), path);
  }
  return text;
}

}  // namespace package
