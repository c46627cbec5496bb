// The real-USB library lets go of what hidapi holds when it is unloaded. In
// the sanitizer build LeakSanitizer checks this process at its end: a leak
// fails the test.
#include <gtest/gtest.h>

#include <cstring>

#include "hidaccess/hid_library.h"
#include "hidcontrol/common/device_path_record.h"

namespace {

TEST(UsbLibrary, UnloadingReleasesWhatHidapiHolds) {
  std::string error;
  auto library = hid::BoundHidLibrary::Bind(USB_HID_LIBRARY, error);
  ASSERT_TRUE(library) << error;
  // A failed open leaves hidapi's error text behind, which only hid_exit frees.
  HidControlRecord packed{};
  // The library's own mark, so it takes the record as one of its devices.
  const hidcontrol::RecordMark mark = {'H', 'I', 'D', 'R', 'A', 'W', '0', '1'};
  ASSERT_TRUE(hidcontrol::PackDevicePath(packed, mark, "/dev/hidraw-that-is-not-there",
                                         "F HID Bootloader"));
  hid::DeviceRecord record;
  std::memcpy(record.bytes.data(), packed.bytes, sizeof packed.bytes);
  hid::Report report{};
  EXPECT_FALSE(library->Write(record, report));
  EXPECT_FALSE(library->Read(record, report));
  library.reset();
}

}  // namespace
