// The HidSystem of hidapi's hidraw backend.
#pragma once

#include <memory>

#include "hidcontrol/common/hid_system.h"

namespace hidcontrol {

std::unique_ptr<HidSystem> MakeHidapiSystem();

}  // namespace hidcontrol
