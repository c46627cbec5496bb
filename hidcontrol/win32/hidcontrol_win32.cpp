// HIDcontrol.dll for real USB on Windows, on the Windows HID API (setupapi,
// hid): the same three functions as any HID library of ours.
#include "hidaccess/hidcontrol_abi.h"
#include "hidcontrol/common/hid_control.h"
#include "hidcontrol/win32/windows_hid_system.h"

namespace {

hidcontrol::HidControl& Library() {
  static hidcontrol::HidControl library(hidcontrol::MakeWindowsHidSystem(), hidcontrol::kWindowsRecords);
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
