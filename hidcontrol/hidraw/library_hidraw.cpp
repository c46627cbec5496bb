// libHIDcontrol.so for real USB on Linux: the core over the kernel's hidraw
// nodes.
#include <algorithm>
#include <cstring>
#include <string>

#include "hidcontrol/common/exports.h"
#include "hidcontrol/hidraw/hid_system_hidraw.h"

hidcontrol::HidControl& hidcontrol::TheLibrary() {
  static HidControl library(MakeHidrawSystem(), kHidrawRecords);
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
