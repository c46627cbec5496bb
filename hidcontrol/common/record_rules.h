// What sets the records of one library of ours apart from another's: the
// mark it writes first, and which paths it will ever open. A record is the
// caller's memory, so a path it names is opened only when the rule allows it,
// whatever else the record holds.
#pragma once

#include <string_view>

#include "hidcontrol/common/device_path_record.h"

namespace hidcontrol {

// \\?\...#{HID class}: a HID device interface as setupapi names it.
bool IsWindowsHidPath(std::string_view path);
// /dev/hidrawN: a hidraw node as udev names it.
bool IsHidrawPath(std::string_view path);

struct RecordRules {
  RecordMark mark;
  bool (*opens)(std::string_view path);
};

inline constexpr RecordRules kWindowsRecords = {{'W', 'I', 'N', 'H', 'I', 'D', '0', '1'}, &IsWindowsHidPath};
inline constexpr RecordRules kHidrawRecords = {{'H', 'I', 'D', 'R', 'A', 'W', '0', '1'}, &IsHidrawPath};

}  // namespace hidcontrol
