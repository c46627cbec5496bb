#include "hidcontrol/common/exports.h"

#include <algorithm>
#include <cstring>
#include <string>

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

// Optional in the contract: programs bind it where a library has it.
HIDCONTROL_EXPORT uint32_t HIDCONTROL_CALL HIDscanProblem(char* text, uint32_t size) {
  if (text == nullptr || size == 0) return 0;
  const std::string problem = hidcontrol::TheLibrary().ScanProblem();
  const std::size_t length = std::min<std::size_t>(problem.size(), size - 1);
  std::memcpy(text, problem.data(), length);
  text[length] = '\0';
  return static_cast<uint32_t>(length);
}

}  // extern "C"
