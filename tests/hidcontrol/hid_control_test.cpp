// The decisions of our HID libraries for real devices, over a scripted HID
// stack, for each kind of record (the Windows library's interface paths and
// the Linux library's hidraw nodes): which devices a scan offers, what a
// record holds, how reports are framed, and what a failure or a device that
// is gone does to the open handle.
#include "hidcontrol/common/hid_control.h"

#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <deque>
#include <map>
#include <memory>
#include <ostream>
#include <vector>

#include "hidaccess/device_record.h"
#include "hidcontrol/common/report_framing.h"

namespace {

using hidcontrol::IoResult;

// Runs HidControl over a scripted HID stack and checks its scans, reads, writes and handle
// keeping. A test describes devices in the fixture's map; FakeSystem answers the library's
// questions from that map and hands out FakeChannels, which take reports from a FakeDevice and
// note in it what was written, opened and closed. A test scans first, then passes a record from
// the table to Read or Write, and compares the result with the FakeDevice's counters. The map is
// shared by reference, so a change to a device takes effect at the library's next call. The last
// two tests check the path rules and the framing functions directly.
constexpr const char* kSuffix = "#{4d1e55b2-f16f-11cf-88cb-001111000030}";

std::string WindowsPath(int instance) {
  return "\\\\?\\hid#vid_0483&pid_572a#7&" + std::to_string(instance) + "&0&0000" + kSuffix;
}

std::string HidrawPath(int instance) { return "/dev/hidraw" + std::to_string(instance); }

// One library's kind of record, with paths its rule refuses (each would
// otherwise reach a matching device).
struct Kind {
  const char* name;
  hidcontrol::RecordRules rules;
  hidcontrol::RecordMark other_mark;  // the other library's
  // Makes a well-formed path for this kind; different instances give different paths, so they
  // serve as keys of the device map.
  std::string (*path)(int instance);
  std::vector<std::string> refused;
};

// Each refused list ends with a good path of the other kind, so a library that took the other's
// paths would be noticed.
const Kind kKinds[] = {
    {"windows",
     hidcontrol::kWindowsRecords,
     hidcontrol::kHidrawRecords.mark,
     &WindowsPath,
     {"\\\\?\\hid#" + std::string(hidcontrol::kMaxPath, 'x') + kSuffix,  // cannot fit the record
      "\\\\?\\usb#vid_0483&pid_572a#e#{a5dcbf10-6530-11d2-901f-00c04fb951ed}", "C:\\Windows\\win.ini",
      HidrawPath(1)}},
    {"hidraw",
     hidcontrol::kHidrawRecords,
     hidcontrol::kWindowsRecords.mark,
     &HidrawPath,
     {"/dev/hidraw", "/dev/hidraw1/../../etc/passwd", "/dev/hidraw123456", "/tmp/dev/hidraw1", "/dev/sda",
      WindowsPath(1)}},
};

// GoogleTest finds this by argument-dependent lookup and prints the name when a test fails,
// instead of the bytes of the struct.
void PrintTo(const Kind& kind, std::ostream* out) { *out << kind.name; }

// A device as the library may meet it. Left at its defaults it is the bootloader the tests scan
// for: present, open to the user, with nothing to read and writes that succeed. The lengths of 65
// are one report number and 64 bytes of report.
struct FakeDevice {
  hidcontrol::DeviceIds ids{0x0483, 0x572A};
  std::string product = "F HID Bootloader";
  hidcontrol::ReportLengths lengths{65, 65};
  bool present = true;                // answers Ids and Open
  bool answers_ids = true;            // gone between the listing and the question
  std::optional<std::string> denied;  // closed to this user, and why
  std::deque<std::vector<std::uint8_t>> inputs;
  // What a read returns once inputs has run out; a test sets it to play a failed or stuck read.
  IoResult empty_read = IoResult::kNothing;
  IoResult write_result = IoResult::kDone;
  std::vector<std::vector<std::uint8_t>> written;
  int opened = 0;
  int closed = 0;
  std::vector<hidcontrol::DeviceChannel*> live;  // made and not yet destroyed
};

// One open handle on a FakeDevice. It keeps a reference, so the device must outlive it; std::map
// leaves its elements in place when others are added. Construction and destruction keep opened,
// closed and live up to date, which is how the tests see what became of a handle.
class FakeChannel final : public hidcontrol::DeviceChannel {
 public:
  explicit FakeChannel(FakeDevice& device) : device_(device) {
    ++device_.opened;
    device_.live.push_back(this);
  }
  ~FakeChannel() override {
    ++device_.closed;
    std::erase(device_.live, this);
  }
  hidcontrol::ReportLengths Lengths() const override { return device_.lengths; }
  IoResult Write(std::span<const std::uint8_t> framed, unsigned wait_ms) override {
    EXPECT_EQ(wait_ms, hidcontrol::kWriteWaitMs);
    // Only a completed write is recorded, so written holds just what the device would have
    // received.
    if (device_.write_result == IoResult::kDone) device_.written.emplace_back(framed.begin(), framed.end());
    return device_.write_result;
  }
  IoResult Read(std::span<std::uint8_t> out, unsigned wait_ms, std::size_t& got) override {
    EXPECT_EQ(wait_ms, hidcontrol::kReadWaitMs);
    EXPECT_GE(out.size(), device_.lengths.input);
    if (device_.inputs.empty()) return device_.empty_read;
    // A reference into the queue, so the bytes must be copied out before pop_front destroys them.
    const auto& next = device_.inputs.front();
    got = std::min(next.size(), out.size());
    std::copy_n(next.begin(), got, out.begin());
    device_.inputs.pop_front();
    return IoResult::kDone;
  }

 private:
  FakeDevice& device_;
};

// Answers from the fixture's map at the moment of the call. A path that is missing from the map
// and a device that is not present get the same answer from Find, so a test unplugs a device by
// clearing present and keeps its counters.
class FakeSystem final : public hidcontrol::HidSystem {
 public:
  explicit FakeSystem(std::map<std::string, FakeDevice>& devices) : devices_(devices) {}
  std::vector<std::string> InterfacePaths() override {
    std::vector<std::string> paths;
    // Paths come in the map's sorted order, which is why the tests can expect Path(1) in an
    // earlier record than Path(6). A device with answers_ids false is still listed here and drops
    // out only when Ids is asked.
    for (const auto& [path, device] : devices_) {
      if (device.present) paths.push_back(path);
    }
    return paths;
  }
  std::optional<hidcontrol::DeviceIds> Ids(const std::string& path) override {
    FakeDevice* device = Find(path);
    if (device == nullptr || !device->answers_ids) return std::nullopt;
    return device->ids;
  }
  std::string Product(const std::string& path) override {
    FakeDevice* device = Find(path);
    return device == nullptr ? std::string() : device->product;
  }
  std::optional<std::string> Denied(const std::string& path) override {
    FakeDevice* device = Find(path);
    return device == nullptr ? std::nullopt : device->denied;
  }
  std::unique_ptr<hidcontrol::DeviceChannel> Open(const std::string& path) override {
    // Counted before the lookup, so an attempt on an absent path counts here, while FakeDevice's
    // opened counts only channels really made.
    ++open_calls;
    FakeDevice* device = Find(path);
    if (device == nullptr) return nullptr;
    return std::make_unique<FakeChannel>(*device);
  }
  int open_calls = 0;

 private:
  FakeDevice* Find(const std::string& path) {
    auto found = devices_.find(path);
    return found == devices_.end() || !found->second.present ? nullptr : &found->second;
  }
  std::map<std::string, FakeDevice>& devices_;
};

class HidControlTest : public ::testing::Test {
 protected:
  // TEST_F tests use the first kind, the Windows one; EachKind passes its parameter instead.
  explicit HidControlTest(const Kind& kind = kKinds[0]) : kind_(kind) { MakeLibrary(); }
  // The library gives up channels whose transfer never came back without
  // destroying them; the test frees them once the library is gone.
  ~HidControlTest() override { FreeAbandoned(); }

  void MakeLibrary() {
    auto system = std::make_unique<FakeSystem>(devices_);
    // The library owns the system; this pointer only looks on, and is good until library_ is reset
    // or replaced.
    system_ = system.get();
    library_ = std::make_unique<hidcontrol::HidControl>(std::move(system), kind_.rules);
  }

  // The order matters. Resetting the library destroys the channels it still holds, and each takes
  // itself out of live; what remains there is abandoned and belongs to nobody. Deleting first
  // would free channels the library is about to destroy itself. The loop ends because each delete
  // shortens live through ~FakeChannel.
  void FreeAbandoned() {
    library_.reset();
    for (auto& [path, device] : devices_) {
      while (!device.live.empty()) delete device.live.back();
    }
  }

  std::string Path(int instance) const { return kind_.path(instance); }
  // Creates the device on first mention, so naming an instance is enough to plug in a matching
  // bootloader.
  FakeDevice& Device(int instance) { return devices_[Path(instance)]; }

  std::uint8_t ScanFor(std::uint16_t pid) {
    std::uint8_t count = 0;
    library_->Scan(table_.data(), &count, 0x0483, pid);
    return count;
  }

  // Scans for the bootloader and returns a byte copy of record 0, as the
  // loaders use it.
  HidControlRecord FirstRecord() {
    EXPECT_GE(ScanFor(0x572A), 1);
    HidControlRecord copy;
    std::memcpy(&copy, &table_[0], sizeof copy);
    return copy;
  }

  const Kind& kind_;
  std::map<std::string, FakeDevice> devices_;
  FakeSystem* system_ = nullptr;
  std::unique_ptr<hidcontrol::HidControl> library_;
  std::array<HidControlRecord, hid::kTableSize + 1> table_{};  // one more than the contract's
  std::array<std::uint8_t, hid::kReportSize> report_{};
};

class EachKind : public HidControlTest, public ::testing::WithParamInterface<Kind> {
 protected:
  // GetParam is static, so it may be called here although the WithParamInterface base is not
  // constructed yet.
  EachKind() : HidControlTest(GetParam()) {}
};

// Used as the suffix of the test names, so a kind's name may hold only letters, digits and
// underscores.
std::string KindName(const ::testing::TestParamInfo<Kind>& kind) { return kind.param.name; }

INSTANTIATE_TEST_SUITE_P(HidControl, EachKind, ::testing::ValuesIn(kKinds), KindName);

TEST_P(EachKind, ScanOffersOnlyMatchingDevicesOnPathsItOpens) {
  // Of these devices only 1 and 6 are to be offered: 2 is another product, 3 is listed but gives
  // no ids, 4 is not listed, and the refused paths lead to devices that match in all but their
  // path. Device 1 also shows a product of 300 characters cut to 255.
  Device(1).product = std::string(300, 'p');
  Device(2).ids = {0x0483, 0x572B};
  Device(3).answers_ids = false;
  Device(4).present = false;
  Device(6).product = "caf\xe9 ?";
  for (const std::string& refused : kind_.refused) devices_[refused] = {};

  // Starts at a value the scan cannot give here, so the 2 must have been written by Scan.
  std::uint8_t count = 99;
  library_->Scan(table_.data(), &count, 0x0483, 0x572A);
  ASSERT_EQ(count, 2);
  hid::DeviceRecord first;
  std::memcpy(first.bytes.data(), &table_[0], hid::kRecordSize);
  EXPECT_EQ(first.ProductString(), std::string(255, 'p'));
  EXPECT_EQ(hidcontrol::DevicePathOf(table_[0], kind_.rules.mark), Path(1));
  EXPECT_EQ(hidcontrol::DevicePathOf(table_[1], kind_.rules.mark), Path(6));
  EXPECT_EQ(hid::ReadProductString(hid::BytesOf(table_[1])), "caf\xe9 ?");
  EXPECT_EQ(system_->open_calls, 0) << "a scan opens nothing for reading or writing";

  EXPECT_EQ(ScanFor(0x1234), 0) << "the count is set on every call";
}

// A device this user may not open is left out, and the scan says why so that
// the loaders can name the fix; one the system has not set up yet is left
// out without a word; another product's problem is none of this scan's.
TEST_P(EachKind, DevicesClosedToTheUserAreLeftOutWithTheReason) {
  Device(1).denied = "no permission to open 1";
  // An empty reason stands for a device that is not set up yet: it is left out, but must not
  // become the scan's problem.
  Device(2).denied = "";
  Device(3) = {};
  Device(4).ids = {0x0483, 0x572B};
  Device(4).denied = "no permission to open 4";

  ASSERT_EQ(ScanFor(0x572A), 1);
  EXPECT_EQ(hidcontrol::DevicePathOf(table_[0], kind_.rules.mark), Path(3));
  EXPECT_EQ(library_->ScanProblem(), "no permission to open 1");

  Device(1).denied.reset();
  // Devices 1 and 3 now; device 2 still carries its empty reason and stays out.
  EXPECT_EQ(ScanFor(0x572A), 2);
  EXPECT_EQ(library_->ScanProblem(), "") << "a scan forgets the last one's problem";
}

TEST_P(EachKind, ScanFillsAtMostATable) {
  for (int i = 0; i < 40; ++i) Device(100 + i) = {};
  // Marks the spare record behind the table; a scan that wrote one record too many would overwrite
  // the 0x5A.
  std::memset(&table_[hid::kTableSize], 0x5A, sizeof table_[0]);
  EXPECT_EQ(ScanFor(0x572A), hid::kTableSize);
  EXPECT_EQ(table_[hid::kTableSize].bytes[0], 0x5A) << "nothing written past the table";
}

// What each failure does to the handle: kept, closed and opened afresh, or
// given up without being closed.
TEST_P(EachKind, FailuresDecideTheFateOfTheHandle) {
  struct Case {
    const char* name;
    bool write;
    IoResult result;
    // closed_after is the count after the first call, opened_after_next_call the count after a
    // second one. An opened count of 1 means the handle was reused, 2 that a new one was made.
    int closed_after;
    int opened_after_next_call;
  };
  // The same result can mean different things: kNothing on a read is an ordinary empty read and
  // keeps the handle, while on a write it is a timeout and closes it. After kStuck the channel is
  // not destroyed, so closed stays 0, yet the next call opens another.
  const Case cases[] = {
      {"read with nothing waiting", false, IoResult::kNothing, 0, 1},
      {"read failed", false, IoResult::kFailed, 1, 2},
      {"read never given back", false, IoResult::kStuck, 0, 2},
      {"write timed out", true, IoResult::kNothing, 1, 2},
      {"write failed", true, IoResult::kFailed, 1, 2},
      {"write never given back", true, IoResult::kStuck, 0, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Must come before the map is cleared: channels left by the last case refer to their
    // FakeDevice and update it when destroyed.
    FreeAbandoned();
    devices_.clear();
    FakeDevice& device = Device(1);
    (c.write ? device.write_result : device.empty_read) = c.result;
    MakeLibrary();
    const HidControlRecord record = FirstRecord();

    const auto call = [&] {
      return c.write ? library_->Write(&record, report_.data()) : library_->Read(&record, report_.data());
    };
    EXPECT_EQ(call(), 0);
    EXPECT_EQ(device.closed, c.closed_after);
    call();
    EXPECT_EQ(device.opened, c.opened_after_next_call);
  }
}

TEST_P(EachKind, DeviceThatVanishedAfterTheScanGetsNothingUntilItIsBack) {
  FakeDevice& device = Device(1);
  const HidControlRecord record = FirstRecord();
  ASSERT_EQ(library_->Write(&record, report_.data()), 1);

  device.write_result = IoResult::kFailed;  // unplugged with the handle open
  // The failure closes the handle, so the next calls have to open the path again and get nothing
  // while the device is away.
  EXPECT_EQ(library_->Write(&record, report_.data()), 0);
  device.present = false;
  EXPECT_EQ(library_->Write(&record, report_.data()), 0);
  EXPECT_EQ(library_->Read(&record, report_.data()), 0);

  device.present = true;  // back at the same path
  device.write_result = IoResult::kDone;
  EXPECT_EQ(library_->Write(&record, report_.data()), 1);
  // One channel for the first write and one after the return; the tries in between made none.
  EXPECT_EQ(device.opened, 2);
}

// A handle left open would keep a device that is gone from coming back at the
// same path (hidraw keeps the node's number taken while it is open).
TEST_P(EachKind, ScanClosesTheHandlesOfDevicesThatAreGoneOnly) {
  Device(1) = {};
  Device(2) = {};
  Device(3).ids = {0x0483, 0x572B};
  ASSERT_EQ(ScanFor(0x572A), 2);
  library_->Write(&table_[0], report_.data());
  library_->Write(&table_[1], report_.data());
  // This scan refills the table, so record 0 now names device 3 and the next write opens a third
  // handle.
  ASSERT_EQ(ScanFor(0x572B), 1);
  library_->Write(&table_[0], report_.data());
  ASSERT_EQ(library_->OpenCount(), 3u);

  Device(1).present = false;
  // Devices 1 and 2 are not what this scan looks for, yet their handles are judged too: 1 is gone
  // and is closed, 2 is present and is kept.
  EXPECT_EQ(ScanFor(0x572B), 1);
  EXPECT_EQ(library_->OpenCount(), 2u) << "a scan for another product keeps what is present";
  EXPECT_EQ(Device(1).closed, 1);
  EXPECT_EQ(Device(2).closed, 0);
  EXPECT_EQ(Device(3).closed, 0);

  Device(2).present = false;
  Device(3).present = false;
  EXPECT_EQ(ScanFor(0x572A), 0);
  EXPECT_EQ(library_->OpenCount(), 0u);
}

// A record is the caller's memory: whatever it holds, only a path of this
// library's kind in a record of its own mark is ever opened.
TEST_P(EachKind, RecordsOfNoDeviceOfOursOpenNothing) {
  // Record 0 is all zeros. Record 1 holds a good path to a device that is present, so only its
  // foreign mark can keep it shut.
  std::vector<HidControlRecord> records(2);
  std::memset(&records[0], 0, sizeof records[0]);
  ASSERT_TRUE(hidcontrol::PackDevicePath(records[1], kind_.other_mark, Path(1), "x"));
  for (const std::string& refused : kind_.refused) {
    devices_[refused] = {};
    HidControlRecord record{};
    // A refused path that is too long cannot be packed and gives no record; the others are packed
    // under the right mark, so the path rule alone must stop them.
    if (hidcontrol::PackDevicePath(record, kind_.rules.mark, refused, "x")) records.push_back(record);
  }
  // The right mark and a path of the right kind, but no such device. This is the one record that
  // may reach Open, once for Read and once for Write, which makes the 2 calls expected below.
  HidControlRecord gone{};
  ASSERT_TRUE(hidcontrol::PackDevicePath(gone, kind_.rules.mark, Path(7), "x"));
  records.push_back(gone);
  Device(1) = {};

  for (const HidControlRecord& record : records) {
    report_.fill(0x41);
    EXPECT_EQ(library_->Read(&record, report_.data()), 0);
    EXPECT_EQ(library_->Write(&record, report_.data()), 0);
    EXPECT_EQ(report_[0], 0x41) << "a failed read leaves the buffer";
  }
  EXPECT_EQ(system_->open_calls, 2) << "only the path of ours was tried, once a call";
  EXPECT_EQ(library_->OpenCount(), 0u);
}

TEST_F(HidControlTest, NullPointersAreAnsweredWithNothing) {
  Device(1) = {};
  std::uint8_t count = 7;
  library_->Scan(nullptr, &count, 0x0483, 0x572A);
  EXPECT_EQ(count, 0);
  // Without a place for the count the scan has only to return without harm; there is nothing to
  // check.
  library_->Scan(table_.data(), nullptr, 0x0483, 0x572A);
  HidControlRecord record = FirstRecord();
  EXPECT_EQ(library_->Read(nullptr, report_.data()), 0);
  EXPECT_EQ(library_->Read(&record, nullptr), 0);
  EXPECT_EQ(library_->Write(nullptr, report_.data()), 0);
  EXPECT_EQ(library_->Write(&record, nullptr), 0);
  // The pointers are checked before a handle is opened, even where the record itself is good.
  EXPECT_EQ(system_->open_calls, 0);
}

TEST_F(HidControlTest, WritesReportNumberZeroAndPadsToTheDevicesLength) {
  Device(1).lengths = {65, 70};
  const HidControlRecord record = FirstRecord();
  // Bytes 1 to 64, all different, so a report shifted by one place would not compare equal.
  for (std::size_t i = 0; i < report_.size(); ++i) report_[i] = static_cast<std::uint8_t>(i + 1);

  ASSERT_EQ(library_->Write(&record, report_.data()), 1);
  const auto& sent = Device(1).written.at(0);
  // 70 bytes: the report number at 0, the report at 1 to 64, and zeros from 65 to 69.
  ASSERT_EQ(sent.size(), 70u);
  EXPECT_EQ(sent[0], 0);
  EXPECT_TRUE(std::equal(report_.begin(), report_.end(), sent.begin() + 1));
  EXPECT_EQ(sent[65], 0);
  EXPECT_EQ(sent[69], 0);
}

TEST_F(HidControlTest, DeviceWithoutRoomForAWholeReportIsNeverWritten) {
  // A framed report takes 65 bytes and this device accepts 9, so the write is refused instead of
  // being cut short.
  Device(1).lengths = {65, 9};
  const HidControlRecord record = FirstRecord();
  EXPECT_EQ(library_->Write(&record, report_.data()), 0);
  EXPECT_TRUE(Device(1).written.empty());
}

TEST_F(HidControlTest, ReadsTakeTheReportNumberOffAndFillShortReportsWithZeros) {
  FakeDevice& device = Device(1);
  std::vector<std::uint8_t> full(65, 0xEE);
  full[0] = 0;
  // A whole report, one of two bytes, and a report number with nothing behind it.
  device.inputs = {full, {0, 'W', 'e'}, {0}};
  const HidControlRecord record = FirstRecord();

  ASSERT_EQ(library_->Read(&record, report_.data()), 1);
  EXPECT_EQ(report_[0], 0xEE);
  EXPECT_EQ(report_[63], 0xEE);
  ASSERT_EQ(library_->Read(&record, report_.data()), 1);
  EXPECT_EQ(report_[0], 'W');
  EXPECT_EQ(report_[1], 'e');
  // The read before left 0xEE in the whole buffer, so these zeros show that the short report was
  // filled up.
  EXPECT_EQ(report_[2], 0);
  EXPECT_EQ(report_[63], 0);
  EXPECT_EQ(library_->Read(&record, report_.data()), 0) << "a report number alone is no report";
  EXPECT_EQ(library_->Read(&record, report_.data()), 0) << "nothing waiting";
  EXPECT_EQ(device.opened, 1) << "one handle serves every call, empty reads included";
}

// Checks the two path rules side by side; no path passes both. The Windows rule ignores case, and
// wants the interface id at the very end and a hid path before it. The hidraw rule takes one to
// five digits after the name and nothing else.
TEST(HidPathRules, EachLibraryOpensOnlyPathsOfItsKind) {
  struct Case {
    std::string path;
    bool windows;
    bool hidraw;
  };
  // The two strings with an explicit length, 11 and 13, keep their embedded zero byte, which a
  // plain literal would end at. They show that the rules look at the whole string and not just at
  // the part before the zero.
  const Case cases[] = {
      {WindowsPath(1), true, false},
      {"\\\\?\\HID#VID_0483&PID_572A#7&1A2B&0&0000#{4D1E55B2-F16F-11CF-88CB-001111000030}", true, false},
      {"\\\\?\\" + std::string(kSuffix), false, false},
      {"\\\\.\\COM1", false, false},
      {"C:\\temp\\x#{4d1e55b2-f16f-11cf-88cb-001111000030}", false, false},
      {WindowsPath(1) + "\\..\\..\\file", false, false},
      {std::string("\\\\?\\hid#a\0b", 11) + kSuffix, false, false},
      {"/dev/hidraw0", false, true},
      {"/dev/hidraw12345", false, true},
      {"/dev/hidraw123456", false, false},
      {"/dev/hidraw", false, false},
      {"/dev/hidraw1/", false, false},
      {"/dev/hidraw-1", false, false},
      {std::string("/dev/hidraw1\0", 13), false, false},
      {"/dev/../dev/hidraw1", false, false},
      {"/dev/hidraw1/../sda", false, false},
      {"", false, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(hidcontrol::IsWindowsHidPath(c.path), c.windows) << c.path;
    EXPECT_EQ(hidcontrol::IsHidrawPath(c.path), c.hidraw) << c.path;
  }
}

TEST(HidFraming, ReadBuffersHoldAFramedReportAtLeast) {
  // 65 is the least even for a device that states no length; a longer input length, such as 129,
  // is taken as it is.
  EXPECT_EQ(hidcontrol::InputBufferSize({0, 0}), 65u);
  EXPECT_EQ(hidcontrol::InputBufferSize({65, 65}), 65u);
  EXPECT_EQ(hidcontrol::InputBufferSize({129, 65}), 129u);

  std::array<std::uint8_t, hid::kReportSize> report;
  report.fill(0x11);
  const std::vector<std::uint8_t> framed(129, 0x22);
  // The count of 500 is cut to the 129 bytes there are; the report then takes bytes 1 to 64, so
  // its last byte is 0x22 and no longer the 0x11 filled in before.
  EXPECT_TRUE(hidcontrol::UnframeInputReport(framed, 500, report)) << "a count beyond the buffer is cut";
  EXPECT_EQ(report[63], 0x22);
  report.fill(0x11);
  EXPECT_FALSE(hidcontrol::UnframeInputReport(framed, 0, report));
  EXPECT_EQ(report[0], 0x11) << "left untouched";
}

}  // namespace
