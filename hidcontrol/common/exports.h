// The C contract's three functions, over the one core of the library they
// are built into (exports.cpp goes into each library for real devices).
#pragma once

#include "hidcontrol/common/hid_control.h"

namespace hidcontrol {

// The library's core, made on first use; each backend defines it with its
// own HidSystem and RecordRules.
HidControl& TheLibrary();

}  // namespace hidcontrol
