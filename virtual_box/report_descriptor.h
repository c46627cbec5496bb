// The HID report descriptor the box's bootloader declares: a vendor-defined
// collection of one 64-byte input and one 64-byte output report, no report
// ids. The emulated kernel device answers hidraw's requests with it and the
// gadget hands it to the kernel, so both forms of the box look the same to a
// HID stack.
#pragma once

#include <cstdint>

#include "hidaccess/record_layout.h"

namespace vbox {

inline constexpr std::uint8_t kReportDescriptor[] = {
    0x06, 0x00, 0xFF,  // Usage Page (vendor 0xFF00)
    0x09, 0x01,        // Usage (1)
    0xA1, 0x01,        // Collection (Application)
    0x09, 0x02,        //   Usage (2)
    0x15, 0x00,        //   Logical Minimum (0)
    0x26, 0xFF, 0x00,  //   Logical Maximum (255)
    0x75, 0x08,        //   Report Size (8)
    0x95, 0x40,        //   Report Count (64)
    0x81, 0x02,        //   Input (Data, Variable, Absolute)
    0x09, 0x03,        //   Usage (3)
    0x15, 0x00,        //   Logical Minimum (0)
    0x26, 0xFF, 0x00,  //   Logical Maximum (255)
    0x75, 0x08,        //   Report Size (8)
    0x95, 0x40,        //   Report Count (64)
    0x91, 0x02,        //   Output (Data, Variable, Absolute)
    0xC0,              // End Collection
};
// The two Report Counts above are the report size every program assumes.
static_assert(hid::kReportSize == 0x40);

}  // namespace vbox
