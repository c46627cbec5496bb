// The loaders' only output: one line appended per call, the file opened and
// closed each time so that others may read or delete it between two lines.
#pragma once

#include <filesystem>
#include <string_view>

#include "contracts/file_names.h"

namespace loader {

using contracts::kLoadLog;
using contracts::kMarkerFile;
using contracts::kParamLog;
using contracts::kSendLog;

// Appends `text` and one 0x0A. Any failure (read-only file, unwritable folder,
// full disk) loses the line without a word; nothing already in the file is
// touched.
void AppendLogLine(const std::filesystem::path& file, std::string_view text);

}  // namespace loader
