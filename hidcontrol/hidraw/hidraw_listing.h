// Which hidraw nodes a scan may offer, read from the kernel's own records in
// sysfs rather than through hidapi's enumeration: the hidapi of Debian 12
// reads a device's uevent without checking that it is still there, and ends
// the whole program when a HID device leaves mid-scan.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "hidcontrol/common/hid_system.h"

namespace hidcontrol {

// What the listing reads. Every answer may be nothing: a device can leave
// between any two questions.
class SysfsPort {
 public:
  virtual ~SysfsPort() = default;
  // The names in a folder; empty when it cannot be read.
  virtual std::vector<std::string> Entries(const std::string& folder) = 0;
  // The real path a link leads to, with no link left in it.
  virtual std::optional<std::string> Resolve(const std::string& link) = 0;
  // The content of a small attribute file.
  virtual std::optional<std::string> Read(const std::string& file) = 0;
  // "MAJOR:MINOR" of the character device at `node`; nothing when there is
  // none there.
  virtual std::optional<std::string> CharDevice(const std::string& node) = 0;
};

struct HidrawNode {
  std::string path;  // /dev/hidrawN
  DeviceIds ids;
  std::string product;  // as the USB device gives it, UTF-8; empty when it has none
};

// The hidraw nodes of USB HID devices that are whole now: the node in /dev
// is the one sysfs names, and the ids and product string come from that very
// USB device (its ids agree with the HID device's).
std::vector<HidrawNode> ListHidrawNodes(SysfsPort& sysfs);

// UTF-8 as 8-bit text: a character above 0xFF, or a byte that starts no
// whole character, becomes '?'.
std::string NarrowUtf8(std::string_view text);

// The posix port over /sys and /dev.
SysfsPort& SystemSysfs();

}  // namespace hidcontrol
