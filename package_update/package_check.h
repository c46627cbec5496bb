// Checks a package the way box_update and the loaders will meet it, and says
// what is wrong in plain words, each finding with the file it concerns.
#pragma once

#include <ostream>
#include <string>
#include <vector>

#include "package_update/package_tree.h"
#include "package_update/signing_tool.h"
#include "signature/trust.h"

namespace package {

struct Finding {
  std::string file;  // path inside the package, or the archive entry
  std::string text;
  bool operator==(const Finding&) const = default;
};
inline std::ostream& operator<<(std::ostream& out, const Finding& finding) {
  return out << finding.file << ": " << finding.text;
}

// Every problem of the package; empty for a package that will work when its
// own box_update is started in it.
std::vector<Finding> CheckPackage(const PackageTree& tree);

// How the package will be started. The installed launcher (box-update) puts
// the installed HID library in its copy of a Linux package that has none, so
// such a package may leave it out.
struct CheckOptions {
  bool installed_library = false;
  // Keys one of which must have signed SHA256SUMS; none: a signature is only read.
  std::vector<signature::TrustedKey> public_keys;
  // With a tool, every Windows program's Authenticode signature is checked:
  // with authorities (PEM certificates) its chain too, and an unsigned one
  // is a problem; without them the signer is named and an unsigned program
  // noted.
  SigningToolPort* signing_tool = nullptr;
  std::string trusted_authorities;
};

struct CheckReport {
  std::vector<Finding> problems;
  std::vector<Finding> notes;  // what the package will take from the installation
};

CheckReport CheckPackage(const PackageTree& tree, const CheckOptions& options);

}  // namespace package
