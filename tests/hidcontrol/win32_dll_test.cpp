// Our HIDcontrol.dll for real USB on Windows, bound as the programs bind it,
// against the system's HID stack (Wine's in CI, where no device is present).
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "contracts/bootloaders.h"
#include "hidaccess/hid_library.h"
#include "hidcontrol/common/record_rules.h"
#include "platform/program_folder.h"
#include "tests/fakes/temp_folder.h"

namespace {

std::unique_ptr<hid::BoundHidLibrary> Bind() {
  std::string error;
  auto library = hid::BoundHidLibrary::Bind(platform::ProgramFolder() / "win32hid" / "HIDcontrol.dll", error);
  EXPECT_TRUE(library) << error;
  return library;
}

hid::DeviceRecord Packed(const std::string& path, const hidcontrol::RecordMark& mark) {
  HidControlRecord raw{};
  EXPECT_TRUE(hidcontrol::PackDevicePath(raw, mark, path, "F HID Bootloader"));
  hid::DeviceRecord record;
  std::memcpy(record.bytes.data(), raw.bytes, sizeof raw.bytes);
  return record;
}

TEST(Win32HidLibrary, ScanFindsNoBootloaderWhereThereIsNone) {
  auto library = Bind();
  ASSERT_TRUE(library);
  hid::DeviceTable table{};
  for (std::uint16_t pid : {contracts::kProductIdA, contracts::kProductIdB}) {
    std::uint8_t count = 99;
    library->Scan(table, count, contracts::kVendorId, pid);
    EXPECT_EQ(count, 0) << std::hex << pid;
  }
}

// Records of no present device: none of ours, ours naming a device that is
// not there, and ours naming a file, which must never be opened as a device.
TEST(Win32HidLibrary, RecordsOfNoDeviceReadAndWriteNothing) {
  auto library = Bind();
  ASSERT_TRUE(library);
  testing_support::TempFolder folder;
  const auto file = folder.path() / "not_a_device.bin";
  testing_support::WriteFile(file, "untouched");

  const hid::DeviceRecord records[] = {
      hid::DeviceRecord{},
      Packed("\\\\?\\hid#vid_0483&pid_572a#7&2f0c1a5&0&0000#{4d1e55b2-f16f-11cf-88cb-001111000030}",
             hidcontrol::kWindowsRecords.mark),
      Packed(file.string(), hidcontrol::kWindowsRecords.mark),
      Packed("\\\\?\\hid#vid_0483&pid_572a#1#{4d1e55b2-f16f-11cf-88cb-001111000030}",
             {'V', 'B', 'O', 'X', 'R', 'E', 'C', '1'}),
  };
  for (const hid::DeviceRecord& original : records) {
    hid::DeviceRecord record = original;
    hid::Report report;
    report.fill(0x41);
    EXPECT_FALSE(library->Write(record, report));
    EXPECT_FALSE(library->Read(record, report));
    EXPECT_EQ(report[0], 0x41) << "a failed read leaves the buffer";
  }
  EXPECT_EQ(testing_support::ReadFile(file), "untouched");
}

}  // namespace
