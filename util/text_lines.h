// Text files as lines, the way the update window reads and writes them.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace box_update {

// Splits file content into lines ended by CR, LF or CR LF; a last line
// without an ending counts, an ending at the very end adds no empty line.
std::vector<std::string> SplitLines(const std::string& content);
// Splits the lines of a file that ends them by LF, as the package's sums and
// signature files do: a CR before the LF is dropped (the file was edited on
// Windows), a lone CR stays in its line; a last line without an ending counts.
std::vector<std::string_view> SplitLfLines(std::string_view text);
// Joins lines, each ended by CR LF.
std::string JoinLinesCrLf(const std::vector<std::string>& lines);

}  // namespace box_update
