// The HidSystem of the Windows HID stack (setupapi, hid).
#pragma once

#include <memory>

#include "hidcontrol/win32/hid_system.h"

namespace winhid {

std::unique_ptr<HidSystem> MakeWindowsHidSystem();

}  // namespace winhid
