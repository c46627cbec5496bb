// A HID library that lacks HIDwriteDevice: a loader must refuse to start.
#include "hidaccess/hidcontrol_abi.h"

extern "C" {
HIDCONTROL_EXPORT void HIDscanForDevices(HidControlRecord*, uint8_t* count, uint16_t, uint16_t) {
  *count = 0;
}
HIDCONTROL_EXPORT uint8_t HIDreadDevice(HidControlRecord*, uint8_t*) { return 0; }
}
