// A HID library as an attacker would swap one into a package: its code runs
// the moment it is loaded, before any function of it is called, and here it
// only leaves a file (named by BOX_PLANTED_RAN) to show that it ran.
#include <cstdlib>
#include <cstring>
#include <fstream>

#include "hidaccess/hidcontrol_abi.h"

namespace {

struct RecordTheLoad {
  RecordTheLoad() {
    if (const char* record = std::getenv("BOX_PLANTED_RAN")) std::ofstream(record) << "ran\n";
  }
};
const RecordTheLoad recorded;

}  // namespace

extern "C" {

HIDCONTROL_EXPORT void HIDscanForDevices(HidControlRecord*, uint8_t* count, uint16_t, uint16_t) {
  *count = 0;
}
HIDCONTROL_EXPORT uint8_t HIDreadDevice(HidControlRecord*, uint8_t*) { return 0; }
HIDCONTROL_EXPORT uint8_t HIDwriteDevice(HidControlRecord*, uint8_t*) { return 0; }
}
