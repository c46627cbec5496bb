// The shared core depending on one of the backends built on it.
#include "hidcontrol/hidapi/hid_system_hidapi.h"
