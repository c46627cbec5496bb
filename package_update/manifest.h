// The manifest a package carries (SHA256SUMS): written when a package is laid
// out, so that the window can tell the files are the ones the publisher packed.
#pragma once

#include <string>

#include "package_update/package_tree.h"

namespace package {

// One "SHA256  path" line per file (the form sha256sum -c reads), in path
// order, the manifest and its signature left out.
std::string ManifestText(const PackageTree& tree);

}  // namespace package
