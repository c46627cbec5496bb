// Where a USB device's description lies in the Windows registry, and how a
// device interface name leads there: the monitor reads descriptions by these
// keys.
#pragma once

#include <string>
#include <string_view>

namespace box_update {

// Registry keys the lookup reads.
inline constexpr const char* kUsbEnumKey = "SYSTEM\\CurrentControlSet\\Enum\\USB";
inline constexpr const char* kUsbStorEnumKey = "SYSTEM\\CurrentControlSet\\Enum\\USBSTOR";

// The two ids inside an interface name such as
// "\\?\USB#VID_0483&PID_572A#0001#{a5dcbf10-6530-11d2-901f-00c04fb951ed}".
struct InterfaceIds {
  std::string DeviceId;    // between the first and second "#", else empty
  std::string InstanceId;  // between the second and third "#", else empty
};
InterfaceIds SplitInterfaceName(std::string_view DeviceName);

}  // namespace box_update
