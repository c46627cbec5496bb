/*
 * Builds the text of the udev rule file: a comment header with the install steps, then one match
 * line per product id in the bootloader table, all with the same vendor id. The header shows the
 * ids in upper case, the match lines in lower case.
 */
#include "hidcontrol/hidraw/udev_rule.h"

#include <cstdio>
#include <iterator>

#include "contracts/bootloaders.h"

namespace hidcontrol {
namespace {

// udev compares the sysfs attribute, which the kernel writes in lower case.
std::string Hex4(unsigned value, const char* format) {
  char text[8];
  // The mask keeps the value to four digits, so text and final NUL take 5 of the 8 bytes; 0x3F
  // with "%04x" gives "003f".
  std::snprintf(text, sizeof text, format, value & 0xFFFFu);
  return text;
}

std::string ProductList() {
  std::string list;
  const std::size_t count = std::size(contracts::kBootloaderIds);
  for (std::size_t i = 0; i < count; ++i) {
    // Three ids read as "A, B and C", two as "A and B".
    if (i > 0) list += i + 1 == count ? " and " : ", ";
    list += Hex4(contracts::kBootloaderIds[i], "%04X");
  }
  return list;
}

}  // namespace

std::string UdevRule() {
  const std::string vendor = Hex4(contracts::kVendorId, "%04x");
  std::string rule;
  rule += "# Gives the user at the seat access to the control box's HID bootloader\n";
  rule += "# (vendor " + Hex4(contracts::kVendorId, "%04X") +
          (std::size(contracts::kBootloaderIds) > 1 ? ", products " : ", product ") + ProductList() +
          ") through hidraw. Install with:\n";
  rule += std::string("#   sudo cp ") + kUdevRuleFile + " /etc/udev/rules.d/\n";
  rule += "#   sudo udevadm control --reload-rules && sudo udevadm trigger\n";
  rule += "# The uaccess tag must be set before 73-seat-late.rules, hence the 70.\n";
  for (const std::uint16_t product : contracts::kBootloaderIds) {
    rule += "SUBSYSTEM==\"hidraw\", ATTRS{idVendor}==\"" + vendor + "\", ATTRS{idProduct}==\"" +
            Hex4(product, "%04x") + "\", TAG+=\"uaccess\"\n";
  }
  return rule;
}

}  // namespace hidcontrol
