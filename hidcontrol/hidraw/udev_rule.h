// The udev rule that opens the box's bootloaders to the user at the seat,
// written from the bootloader table so that a new product id needs no edit
// here.
#pragma once

#include <string>

namespace hidcontrol {

inline constexpr const char* kUdevRuleFile = "70-control-box.rules";

std::string UdevRule();

}  // namespace hidcontrol
