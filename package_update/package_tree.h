// A package as bytes in memory: every file by its path inside the package
// ('/' between folders), as it is built, written, packed and checked.
#pragma once

#include <map>
#include <string>

#include "checksums/sha256sums.h"
#include "contracts/file_names.h"
#include "signature/signature_file.h"

namespace package {

struct PackageFile {
  std::string bytes;
  bool executable = false;  // a program or script that needs the execute bit on Linux
};

using PackageTree = std::map<std::string, PackageFile>;

// The names a package holds, fixed by box_update and the loaders.
using contracts::kD1;
using contracts::kD3;
using contracts::kScriptNames;
using contracts::kSecondImage;
using contracts::kTmpFolder;
using contracts::kVersionPrefixes;
inline constexpr const char* kManifest = checksums::kSumsFile;
inline constexpr const char* kSignature = signature::kSignatureFile;

// The program and library names of a package for Windows or for Linux.
struct ProgramNames {
  const char* box_update;
  const char* flash_loader;
  const char* flash_loader_basic;
  const char* library;
};
inline ProgramNames NamesFor(bool windows) {
  if (windows) return {"box_update.exe", "flash_loader.exe", "flash_loader_basic.exe", "HIDcontrol.dll"};
  return {"box_update", "flash_loader", "flash_loader_basic", "libHIDcontrol.so"};
}

inline std::string InTmp(const std::string& name) { return std::string(kTmpFolder) + "/" + name; }

}  // namespace package
