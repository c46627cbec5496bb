// The loaders' only output: one line appended per call, the file opened and
// closed each time so that others may read or delete it between two lines.
#pragma once

#include <filesystem>
#include <string_view>

namespace loader {

inline constexpr const char* kSendLog = "HID_Send.log";
inline constexpr const char* kLoadLog = "HID_Load.log";
inline constexpr const char* kParamLog = "HID_param.log";
inline constexpr const char* kMarkerFile = "HID_Load.tmp";

// Appends `text` and one 0x0A. Any failure (read-only file, unwritable folder,
// full disk) loses the line without a word; nothing already in the file is
// touched.
void AppendLogLine(const std::filesystem::path& file, std::string_view text);

}  // namespace loader
