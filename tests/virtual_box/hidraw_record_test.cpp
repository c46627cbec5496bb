// How the hidapi library keeps a device's path in a record.
#include "platform/hidcontrol_hidapi/hidraw_record.h"

#include <gtest/gtest.h>

#include <cstring>

#include "hidaccess/device_record.h"

namespace {

TEST(HidrawRecord, PathSurvivesAByteCopyBesideTheProductString) {
  HidControlRecord record;
  // The filler makes every byte that Pack fails to write visible, down to the last one checked
  // below.
  std::memset(record.bytes, 0xAB, sizeof record.bytes);
  ASSERT_TRUE(hidraw_record::Pack(record, "/dev/hidraw3", "F HID Bootloader"));
  HidControlRecord copy;
  std::memcpy(&copy, &record, sizeof record);
  EXPECT_EQ(hidraw_record::PathOf(copy), "/dev/hidraw3");

  hid::DeviceRecord as_programs_see_it;
  std::memcpy(as_programs_see_it.bytes.data(), copy.bytes, sizeof copy.bytes);
  EXPECT_EQ(as_programs_see_it.ProductString(), "F HID Bootloader");
  EXPECT_EQ(copy.bytes[1039], 0) << "the rest of the record is cleared";
}

TEST(HidrawRecord, PathsMustFitBeforeTheProductString) {
  HidControlRecord record{};
  const std::string longest(hidraw_record::kMaxPath, 'p');
  // The longest path ends directly before the length byte of the product string. The 300
  // characters are cut to 255, the most that one byte can state.
  ASSERT_TRUE(hidraw_record::Pack(record, longest, std::string(300, 'x')));
  EXPECT_EQ(hidraw_record::PathOf(record), longest);
  EXPECT_EQ(record.bytes[hidraw_record::kProductStringOffset], 255);
  EXPECT_EQ(record.bytes[hidraw_record::kProductStringOffset - 1], 'p');

  // One character more, or no path at all, is refused before anything is written.
  EXPECT_FALSE(hidraw_record::Pack(record, longest + "q", "x"));
  EXPECT_FALSE(hidraw_record::Pack(record, "", "x"));
  EXPECT_EQ(hidraw_record::PathOf(record), longest) << "a refused pack leaves the record";
}

TEST(HidrawRecord, RecordsFromElsewhereHoldNoPath) {
  HidControlRecord zero{};
  EXPECT_FALSE(hidraw_record::PathOf(zero));
  HidControlRecord record{};
  ASSERT_TRUE(hidraw_record::Pack(record, "/dev/hidraw0", ""));
  // The stored length comes from outside and must be checked against the room for a path before
  // any byte is read by it.
  record.bytes[8] = 0xFF;  // a length running into ProductString
  record.bytes[9] = 0xFF;
  EXPECT_FALSE(hidraw_record::PathOf(record));
}

TEST(HidrawRecord, ProductStringsAreNarrowedToEightBits) {
  EXPECT_EQ(hidraw_record::Narrow(L"F HID Bootloader"), "F HID Bootloader");
  // U+00E9 fits into one byte and stays 0xE9, while U+4E2D does not fit and becomes a question
  // mark.
  EXPECT_EQ(hidraw_record::Narrow(L"caf\u00e9 \u4e2d"), "caf\xe9 ?");
  EXPECT_EQ(hidraw_record::Narrow(nullptr), "");
}

}  // namespace
