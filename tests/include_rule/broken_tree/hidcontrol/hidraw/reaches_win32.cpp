// One backend reaching into the other instead of the shared core.
#include "hidcontrol/win32/hid_system_win.h"

// The shared core it may use.
#include "hidcontrol/common/hid_system.h"
