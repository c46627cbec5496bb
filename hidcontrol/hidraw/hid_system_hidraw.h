// The HidSystem of the kernel's hidraw nodes.
#pragma once

#include <memory>

#include "hidcontrol/common/hid_system.h"

namespace hidcontrol {

std::unique_ptr<HidSystem> MakeHidrawSystem();

}  // namespace hidcontrol
