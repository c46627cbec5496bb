// HIDcontrol.dll for real USB on Windows: the core over the Windows HID API
// (setupapi, hid).
#include "hidcontrol/common/exports.h"
#include "hidcontrol/win32/hid_system_win.h"

hidcontrol::HidControl& hidcontrol::TheLibrary() {
  static HidControl library(MakeWindowsHidSystem(), kWindowsRecords);
  return library;
}
