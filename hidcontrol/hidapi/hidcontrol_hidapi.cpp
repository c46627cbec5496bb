// libHIDcontrol.so for real USB on Linux: the core over hidapi's hidraw
// backend.
#include <hidapi/hidapi.h>

#include "hidcontrol/common/exports.h"
#include "hidcontrol/hidapi/hidapi_system.h"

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
