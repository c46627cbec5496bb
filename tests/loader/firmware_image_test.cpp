/*
 * Tests how FirmwareImage loads a file and hands it out in blocks of 64-byte reports, with the
 * fake HID system recording the writes. LoadFrom comes first and sets the length and position;
 * SendBlock then moves the position on by 64 for each accepted report, which the tests read back
 * to see how far the image got.
 */
#include "loader_common/firmware_image.h"

#include <gtest/gtest.h>

#include "loader_common/append_log.h"
#include "loader_fixture.h"

namespace loader {
namespace {

using testing_support::LoaderFixture;
using testing_support::ReadFile;
using testing_support::ReadLines;
using testing_support::WriteFile;

class FirmwareImageTest : public ::testing::Test, public LoaderFixture {
 protected:
  hid::DeviceRecord device_;
  FirmwareImage image_;
};

TEST_F(FirmwareImageTest, LoadLogsTheFileAndFillsOneBlockOf0xFF) {
  WriteFile("fw.bin", Image(1000));
  image_.LoadFrom("fw.bin");
  EXPECT_EQ(image_.length(), 1000);
  EXPECT_EQ(ReadLines(kLoadLog), std::vector<std::string>{"read file \"fw.bin\" L=2025 C_Load=0"});
  // 16 reports carry 1024 bytes, so the 1000 image bytes are followed by 24 bytes of 0xFF.
  image_.SendBlock(hid, device_);
  ASSERT_EQ(hid.written.size(), 16u);
  std::string sent;
  for (const auto& report : hid.written) sent.append(report.begin(), report.end());
  EXPECT_EQ(sent, Image(1000) + std::string(24, '\xFF'));
  EXPECT_TRUE(image_.Complete());
}

TEST_F(FirmwareImageTest, UnusableFilesLoadNothingAndKeepTheEarlierImage) {
  WriteFile("fw.bin", Image(3000));
  image_.LoadFrom("fw.bin");
  image_.SendBlock(hid, device_);
  ASSERT_EQ(image_.position(), 1024);
  std::filesystem::create_directory("folder.bin");
  for (const char* name : {"", "missing.bin", "folder.bin"}) {
    image_.LoadFrom(name);
    EXPECT_EQ(image_.position(), 1024) << name;
    EXPECT_EQ(image_.length(), 3000) << name;
  }
  // An empty file restarts the earlier image from its start.
  WriteFile("empty.bin", "");
  // Unlike a missing file, an empty one resets the position, yet the length stays 3000 and no load
  // line is added.
  image_.LoadFrom("empty.bin");
  EXPECT_EQ(image_.position(), 0);
  EXPECT_EQ(image_.length(), 3000);
  EXPECT_EQ(ReadLines(kLoadLog).size(), 1u);
}

TEST_F(FirmwareImageTest, FailedWritesRepeatTheSameReportAndEndTheBlockAfter25Attempts) {
  WriteFile("fw.bin", Image(4096));
  image_.LoadFrom("fw.bin");
  // Of the attempts numbered 0 to 24 the 12 odd ones succeed, so the block ends at 768 bytes
  // instead of 1024.
  hid.accept_write = [](std::size_t call) { return call % 2 == 1; };
  image_.SendBlock(hid, device_);
  EXPECT_EQ(hid.write_calls, 25u);
  EXPECT_EQ(image_.position(), 12 * 64);
  for (std::size_t i = 0; i < hid.written.size(); ++i) {
    // Comparing first bytes shows that a refused report was tried again: accepted report i starts
    // at image byte i * 64, with no gap.
    EXPECT_EQ(hid.written[i][0], static_cast<std::uint8_t>(Image(4096)[i * 64])) << i;
  }
}

TEST_F(FirmwareImageTest, NeverReadsPastTheBufferWhenCalledAtTheEnd) {
  WriteFile("fw.bin", Image(64));
  image_.LoadFrom("fw.bin");
  for (int call = 0; call < 3; ++call) image_.SendBlock(hid, device_);
  // The position stops at 1088, the 64 image bytes plus 1024, which is 17 reports; further calls
  // send nothing.
  EXPECT_EQ(image_.position(), 1088);
  EXPECT_EQ(hid.written.size(), 17u);
}

}  // namespace
}  // namespace loader
