// Names a Windows package cannot hold: Windows refuses them, opens a device
// instead of the file, drops part of the name, or keeps one file for two
// names that differ only in letter case (unpacking one over the other).
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace package {

// Why Windows cannot hold `path` ('/' between folders) as it is, or nothing.
std::optional<std::string> WindowsNameProblem(const std::string& path);

struct CaseCollision {
  std::string first;
  std::string second;  // the later path, in the order given
};
// Paths that name one file on Windows.
std::vector<CaseCollision> CaseCollisions(const std::vector<std::string>& paths);

}  // namespace package
