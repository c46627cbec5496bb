// The HidSystem of the Windows HID stack (setupapi, hid).
#pragma once

#include <memory>

#include "hidcontrol/common/hid_system.h"

namespace hidcontrol {

std::unique_ptr<HidSystem> MakeWindowsHidSystem();

}  // namespace hidcontrol
