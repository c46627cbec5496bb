// The description of one appearance of a box device on the emulated USB bus:
// our description file with its fields filled in, and the paths it names.
// Portable: text in, text out.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "contracts/bootloaders.h"

namespace kbox {

struct Appearance {
  std::uint16_t pid = contracts::kProductIdA;
  std::string product;
  unsigned port = 1;     // hub port
  unsigned devnum = 2;   // USB address, new for every appearance
  unsigned hid_seq = 1;  // the HID core's device number, new for every appearance
  unsigned hidraw = 0;   // the hidraw minor
};

struct SysDevice {
  std::string path;    // "/sys/devices/..."
  bool bound = false;  // has a driver (an "E: DRIVER=" line): bound after it is added
};

struct Description {
  std::string text;                // for umockdev_testbed_add_from_string
  std::vector<SysDevice> devices;  // parents first
  std::string node;                // "/dev/hidrawN", the node the bootloader answers
};

// Fills @PORT@, @PID@, @PID_UPPER@, @PID_LE@, @PRODUCT@, @SEQ@, @HIDRAW@ and
// @DEVNUM@ and drops comment lines. nullopt (with the reason in `error`) when
// a field is unknown or the text names no device or no node.
std::optional<Description> Describe(std::string_view file_text, const Appearance& appearance,
                                    std::string& error);

}  // namespace kbox
