// libHIDcontrol.so for real USB on Linux, on hidapi's hidraw backend: the
// same three functions as any HID library of ours.
#include <hidapi/hidapi.h>

#include "hidaccess/hidcontrol_abi.h"
#include "hidcontrol/common/hid_control.h"
#include "hidcontrol/hidapi/hidapi_system.h"

namespace {

// hidapi keeps its last error text and its udev context until hid_exit().
// Made when the library is loaded, so it goes after the library's state (made
// at first use, with its open devices), when the library is unloaded or the
// program ends.
struct HidapiSession {
  ~HidapiSession() { hid_exit(); }
};
const HidapiSession g_session;

hidcontrol::HidControl& Library() {
  static hidcontrol::HidControl library(hidcontrol::MakeHidapiSystem(), hidcontrol::kHidrawRecords);
  return library;
}

}  // namespace

extern "C" {

HIDCONTROL_EXPORT void HIDCONTROL_CALL HIDscanForDevices(HidControlRecord* table, uint8_t* count,
                                                         uint16_t vid, uint16_t pid) {
  Library().Scan(table, count, vid, pid);
}

HIDCONTROL_EXPORT uint8_t HIDCONTROL_CALL HIDreadDevice(HidControlRecord* record, uint8_t* report) {
  return Library().Read(record, report);
}

HIDCONTROL_EXPORT uint8_t HIDCONTROL_CALL HIDwriteDevice(HidControlRecord* record, uint8_t* report) {
  return Library().Write(record, report);
}

}  // extern "C"
