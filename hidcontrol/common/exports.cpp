/*
 * Passes each exported call to the one HidControl that TheLibrary returns, so all callers share
 * its open channels and its lock. C linkage keeps the names as the run-time lookup by name expects
 * them.
 */
#include "hidcontrol/common/exports.h"

#include "hidaccess/hidcontrol_abi.h"

extern "C" {

HIDCONTROL_EXPORT void HIDCONTROL_CALL HIDscanForDevices(HidControlRecord* table, uint8_t* count,
                                                         uint16_t vid, uint16_t pid) {
  hidcontrol::TheLibrary().Scan(table, count, vid, pid);
}

HIDCONTROL_EXPORT uint8_t HIDCONTROL_CALL HIDreadDevice(HidControlRecord* record, uint8_t* report) {
  return hidcontrol::TheLibrary().Read(record, report);
}

HIDCONTROL_EXPORT uint8_t HIDCONTROL_CALL HIDwriteDevice(HidControlRecord* record, uint8_t* report) {
  return hidcontrol::TheLibrary().Write(record, report);
}

}  // extern "C"
