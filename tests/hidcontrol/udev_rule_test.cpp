// The udev rule written from the bootloader table: the rule a real box has
// always been installed with, and a line for every product id of the table.
#include <gtest/gtest.h>

#include <cstdio>
#include <sstream>

#include "contracts/bootloaders.h"
#include "hidcontrol/hidraw/udev_rule.h"

namespace hidcontrol {
namespace {

TEST(UdevRule, IsTheRuleTheBoxWasAlwaysInstalledWith) {
  EXPECT_EQ(
      UdevRule(),
      "# Gives the user at the seat access to the control box's HID bootloader\n"
      "# (vendor 0483, products 572A and 572B) through hidraw. Install with:\n"
      "#   sudo cp 70-control-box.rules /etc/udev/rules.d/\n"
      "#   sudo udevadm control --reload-rules && sudo udevadm trigger\n"
      "# The uaccess tag must be set before 73-seat-late.rules, hence the 70.\n"
      "SUBSYSTEM==\"hidraw\", ATTRS{idVendor}==\"0483\", ATTRS{idProduct}==\"572a\", TAG+=\"uaccess\"\n"
      "SUBSYSTEM==\"hidraw\", ATTRS{idVendor}==\"0483\", ATTRS{idProduct}==\"572b\", TAG+=\"uaccess\"\n");
}

TEST(UdevRule, OpensEveryProductIdOfTheTableAndNothingElse) {
  std::istringstream lines(UdevRule());
  std::vector<std::string> rules;
  for (std::string line; std::getline(lines, line);) {
    if (!line.empty() && line[0] != '#') rules.push_back(line);
  }
  std::vector<std::string> wanted;
  for (const std::uint16_t product : contracts::kBootloaderIds) {
    char pair[64];
    std::snprintf(pair, sizeof pair, "ATTRS{idVendor}==\"%04x\", ATTRS{idProduct}==\"%04x\"",
                  contracts::kVendorId, product);
    wanted.push_back(std::string("SUBSYSTEM==\"hidraw\", ") + pair + ", TAG+=\"uaccess\"");
  }
  EXPECT_EQ(rules, wanted);
}

}  // namespace
}  // namespace hidcontrol
