// How our libraries for real devices keep a device's path in a record.
#include "hidcontrol/common/device_path_record.h"

#include <gtest/gtest.h>

#include <cstring>

#include "hidaccess/device_record.h"

namespace {

// Checks how a device path and a product string share one HidControlRecord. PackDevicePath writes
// both under a mark, and DevicePathOf gives the path back for the same mark, also from a byte
// copy, while hid::DeviceRecord reads the product from the same bytes. The last test covers the
// 8-bit narrowing of product strings.
constexpr hidcontrol::RecordMark kMark = {'H', 'I', 'D', 'R', 'A', 'W', '0', '1'};

TEST(DevicePathRecord, PathSurvivesAByteCopyBesideTheProductString) {
  HidControlRecord record;
  // The 0xAB filling makes leftovers visible: a zero at the end can then only come from packing.
  std::memset(record.bytes, 0xAB, sizeof record.bytes);
  ASSERT_TRUE(hidcontrol::PackDevicePath(record, kMark, "/dev/hidraw3", "F HID Bootloader"));
  HidControlRecord copy;
  std::memcpy(&copy, &record, sizeof record);
  EXPECT_EQ(hidcontrol::DevicePathOf(copy, kMark), "/dev/hidraw3");

  hid::DeviceRecord as_programs_see_it;
  std::memcpy(as_programs_see_it.bytes.data(), copy.bytes, sizeof copy.bytes);
  EXPECT_EQ(as_programs_see_it.ProductString(), "F HID Bootloader");
  EXPECT_EQ(copy.bytes[1039], 0) << "the rest of the record is cleared";
}

TEST(DevicePathRecord, PathsMustFitBeforeTheProductString) {
  HidControlRecord record{};
  const std::string longest(hidcontrol::kMaxPath, 'p');
  ASSERT_TRUE(hidcontrol::PackDevicePath(record, kMark, longest, std::string(300, 'x')));
  EXPECT_EQ(hidcontrol::DevicePathOf(record, kMark), longest);
  // The 300 characters are cut to 255, the most one length byte can state. The byte before it is
  // still the path's last 'p', so a longest path ends right where the product string begins.
  EXPECT_EQ(record.bytes[hid::kProductStringOffset], 255);
  EXPECT_EQ(record.bytes[hid::kProductStringOffset - 1], 'p');

  EXPECT_FALSE(hidcontrol::PackDevicePath(record, kMark, longest + "q", "x"));
  EXPECT_FALSE(hidcontrol::PackDevicePath(record, kMark, "", "x"));
  EXPECT_EQ(hidcontrol::DevicePathOf(record, kMark), longest) << "a refused pack leaves the record";
}

TEST(DevicePathRecord, RecordsFromElsewhereHoldNoPath) {
  HidControlRecord zero{};
  EXPECT_FALSE(hidcontrol::DevicePathOf(zero, kMark));
  HidControlRecord record{};
  ASSERT_TRUE(hidcontrol::PackDevicePath(record, kMark, "/dev/hidraw0", ""));
  record.bytes[8] = 0xFF;  // a length running into ProductString
  record.bytes[9] = 0xFF;
  EXPECT_FALSE(hidcontrol::DevicePathOf(record, kMark));
}

TEST(DevicePathRecord, ProductStringsAreNarrowedToEightBits) {
  EXPECT_EQ(hid::NarrowTo8Bit(L"F HID Bootloader"), "F HID Bootloader");
  // U+00E9 fits in eight bits and stays 0xE9; U+4E2D does not and becomes '?'.
  EXPECT_EQ(hid::NarrowTo8Bit(L"caf\u00e9 \u4e2d"), "caf\xe9 ?");
  EXPECT_EQ(hid::NarrowTo8Bit(nullptr), "");
}

}  // namespace
