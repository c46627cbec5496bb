// The version label box_update shows for a script: taken from the script's
// second line, the image name between its first and second full stop after
// the first double quote ("... \"fw.v108.bin\"" shows "v108"). package_update
// checks and writes scripts by the same rule.
#pragma once

#include <string>

namespace contracts {

// Cuts the text up to the first `separator` off `source` and returns it; the
// whole rest when there is none, nothing when `source` is empty.
std::string NextToken(std::string& source, char separator);

// The label of a script's second line; empty when the line names no ".bin"
// with a label of at least two characters before it.
std::string ScriptLabel(std::string second_line);

}  // namespace contracts
