// A package as bytes in memory: every file by its path inside the package
// ('/' between folders), as it is built, written, packed and checked.
#pragma once

#include <map>
#include <string>

#include "checksums/sha256sums.h"

namespace package {

struct PackageFile {
  std::string bytes;
  bool executable = false;  // a program or script that needs the execute bit on Linux
};

using PackageTree = std::map<std::string, PackageFile>;

// The names a package holds, fixed by box_update and the loaders.
inline constexpr const char* kTmp = "_tmp_";
inline constexpr const char* kManifest = checksums::kSumsFile;
inline constexpr const char* kSecondImage = "v_107_5_enc.bin";
inline constexpr const char* kD1 = "D1.txt";
inline constexpr const char* kD3 = "D3.txt";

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

inline std::string InTmp(const std::string& name) { return std::string(kTmp) + "/" + name; }

// The update scripts box_update looks for: the three names, each with the
// version prefix "" (version 0), "1" (-1) or "2" (-2).
inline constexpr const char* kScriptNames[] = {"_load_2_tmp.bat", "_load_2-2_tmp.bat", "_load_3_tmp.bat"};
inline constexpr const char* kVersionPrefixes[] = {"", "1", "2"};

}  // namespace package
