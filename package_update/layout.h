// Lays a package out in memory from a description: box_update, and in _tmp_
// the loaders, the HID library, the update scripts, the instruction texts
// and the images, with the manifest of SHA-256 sums. Nothing is written here;
// every source is read through the file system port first, so a description
// with any mistake leaves no trace.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "files/file_system.h"
#include "package_update/description.h"
#include "package_update/package_tree.h"

namespace package {

struct LayOutInput {
  Description description;
  std::string description_name;              // names the description in messages
  std::filesystem::path description_folder;  // where the description's paths start
  std::filesystem::path programs_folder;     // the built programs of the target
};

struct LaidOut {
  PackageTree tree;                 // complete only when `errors` is empty
  std::vector<std::string> errors;  // each names the line or file concerned
};

LaidOut LayOut(const LayOutInput& input, const box_update::FileSystem& files);

// The image's name in the package: its file name up to the first full stop,
// then the label, then ".bin".
std::string PackagedImageName(const std::string& source, const std::string& label);

}  // namespace package
