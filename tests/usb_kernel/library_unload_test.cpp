// The real-USB library lets go of all it holds when it is unloaded. In
// the sanitizer build LeakSanitizer checks this process at its end: a leak
// fails the test.
#include <gtest/gtest.h>

#include <cstring>

#include "hidaccess/hid_library.h"
#include "hidcontrol/common/record_rules.h"

namespace {

TEST(UsbLibrary, UnloadingReleasesAllItHolds) {
  std::string error;
  auto library = hid::BoundHidLibrary::Bind(USB_HID_LIBRARY, error);
  ASSERT_TRUE(library) << error;
  // A failed open and the caches a scan fills are what it could keep.
  HidControlRecord packed{};
  // The library's own mark and a node it would open: it tries this record.
  ASSERT_TRUE(hidcontrol::PackDevicePath(packed, hidcontrol::kHidrawRecords.mark, "/dev/hidraw999",
                                         "F HID Bootloader"));
  hid::DeviceRecord record;
  std::memcpy(record.bytes.data(), packed.bytes, sizeof packed.bytes);
  hid::Report report{};
  EXPECT_FALSE(library->Write(record, report));
  EXPECT_FALSE(library->Read(record, report));
  library.reset();
}

}  // namespace
