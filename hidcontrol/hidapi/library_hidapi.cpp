// libHIDcontrol.so for real USB on Linux: the core over hidapi's hidraw
// backend.
#include <hidapi/hidapi.h>

#include <algorithm>
#include <cstring>
#include <string>

#include "hidcontrol/common/exports.h"
#include "hidcontrol/hidapi/hid_system_hidapi.h"

namespace {

// hidapi keeps its last error text and its udev context until hid_exit().
// Made when the library is loaded, so it goes after the library's core (made
// at first use, with its open devices), when the library is unloaded or the
// program ends.
struct HidapiSession {
  ~HidapiSession() { hid_exit(); }
};
const HidapiSession g_session;

}  // namespace

hidcontrol::HidControl& hidcontrol::TheLibrary() {
  static HidControl library(MakeHidapiSystem(), kHidrawRecords);
  return library;
}

extern "C" {

// Optional in the contract: programs bind it where a library has it. Only
// hidraw has nodes a user may be refused; the Windows DLL keeps to the three.
HIDCONTROL_EXPORT uint32_t HIDCONTROL_CALL HIDscanProblem(char* text, uint32_t size) {
  if (text == nullptr || size == 0) return 0;
  const std::string problem = hidcontrol::TheLibrary().ScanProblem();
  const std::size_t length = std::min<std::size_t>(problem.size(), size - 1);
  std::memcpy(text, problem.data(), length);
  text[length] = '\0';
  return static_cast<uint32_t>(length);
}

}  // extern "C"
