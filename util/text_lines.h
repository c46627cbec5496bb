// Text files as lines, the way the update window reads and writes them.
#pragma once

#include <string>
#include <vector>

namespace box_update {

// Splits file content into lines ended by CR, LF or CR LF; a last line
// without an ending counts, an ending at the very end adds no empty line.
std::vector<std::string> SplitLines(const std::string& content);
// Joins lines, each ended by CR LF.
std::string JoinLinesCrLf(const std::vector<std::string>& lines);

}  // namespace box_update
