// The shared core depending on one of the backends built on it.
#include "hidcontrol/hidraw/hid_system_hidraw.h"
