// A package passed around by hand (a forum post, a shared drive) can have a
// script, a loader or an image changed and its SHA256SUMS written anew. A
// build that trusts the maker's keys runs a package only when SHA256SUMS
// carries one of their signatures and lists every file the scripts can use.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "files/file_system.h"
#include "signature/trust.h"

namespace box_update {

// The keys this build trusts (a build setting); empty in a developer's build.
std::vector<signature::TrustedKey> BuiltInTrustedKeys();

struct PackageTrust {
  std::optional<std::string> refusal;  // why nothing may run, for the user
  std::string note;                    // a line for the window's log
};

// With no trusted key only the sums are checked, as DamagedPackage does.
// Otherwise the package in `start_folder` is refused unless its signature is
// a trusted key's over SHA256SUMS, every listed file matches, and every file
// in the folder is listed, apart from those the programs write themselves.
PackageTrust CheckPackageTrust(const FileSystem& files, const std::filesystem::path& start_folder,
                               const std::vector<signature::TrustedKey>& trusted);

}  // namespace box_update
