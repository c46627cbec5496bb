// The decisions of our Windows HID library, over a scripted HID stack: which
// devices a scan offers, what a record holds, how reports are framed, and
// what a failure does to the open handle.
#include "hidcontrol/win32/hid_control.h"

#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <deque>
#include <map>
#include <memory>
#include <vector>

#include "hidaccess/device_record.h"
#include "hidcontrol/win32/report_framing.h"

namespace {

using winhid::IoResult;

// The interface class GUID that Windows gives HID devices; a path must end in it to count as one.
constexpr const char* kSuffix = "#{4d1e55b2-f16f-11cf-88cb-001111000030}";

// Only the instance varies. The ids in the text stay 0483 and 572a even for a device whose
// FakeDevice::ids say otherwise, which shows that a scan goes by the answered ids and not by the
// path.
std::string HidPath(const std::string& instance) {
  return "\\\\?\\hid#vid_0483&pid_572a#" + instance + kSuffix;
}

// The script and the log of one device in one place. Tests change it while the library runs, and
// channels refer to it directly, so it must outlive them.
struct FakeDevice {
  winhid::DeviceIds ids{0x0483, 0x572A};
  std::string product = "F HID Bootloader";
  // Input length first, then output. 65 is the report number byte plus 64 bytes of data.
  winhid::ReportLengths lengths{65, 65};
  bool present = true;         // answers Ids and Open
  bool answers_ids = true;     // gone between the listing and the question
  std::deque<std::vector<std::uint8_t>> inputs;
  // What a read answers once inputs has run out, so a test can choose between silence, failure and
  // a stuck transfer.
  IoResult empty_read = IoResult::kNothing;
  IoResult write_result = IoResult::kDone;
  std::vector<std::vector<std::uint8_t>> written;
  int opened = 0;
  int closed = 0;
  std::vector<winhid::DeviceChannel*> live;  // made and not yet destroyed
};

// Logs its own birth and death in the device, which is how tests tell a closed handle from one
// given up without closing.
class FakeChannel final : public winhid::DeviceChannel {
 public:
  explicit FakeChannel(FakeDevice& device) : device_(device) {
    ++device_.opened;
    device_.live.push_back(this);
  }
  ~FakeChannel() override {
    ++device_.closed;
    std::erase(device_.live, this);
  }
  winhid::ReportLengths Lengths() const override { return device_.lengths; }
  IoResult Write(std::span<const std::uint8_t> framed, unsigned wait_ms) override {
    EXPECT_EQ(wait_ms, winhid::kWriteWaitMs);
    // A frame is logged only when the write succeeds, so an empty log means that nothing reached
    // the device.
    if (device_.write_result == IoResult::kDone) device_.written.emplace_back(framed.begin(), framed.end());
    return device_.write_result;
  }
  IoResult Read(std::span<std::uint8_t> out, unsigned wait_ms, std::size_t& got) override {
    EXPECT_EQ(wait_ms, winhid::kReadWaitMs);
    // The buffer must have room for the device's whole input report, including the report number.
    EXPECT_GE(out.size(), device_.lengths.input);
    if (device_.inputs.empty()) return device_.empty_read;
    const auto& next = device_.inputs.front();
    // got is set on this path alone; a read that fails or finds nothing leaves it as the caller
    // had it.
    got = std::min(next.size(), out.size());
    std::copy_n(next.begin(), got, out.begin());
    device_.inputs.pop_front();
    return IoResult::kDone;
  }

 private:
  FakeDevice& device_;
};

class FakeSystem final : public winhid::HidSystem {
 public:
  explicit FakeSystem(std::map<std::string, FakeDevice>& devices) : devices_(devices) {}
  std::vector<std::string> InterfacePaths() override {
    std::vector<std::string> paths;
    for (const auto& [path, device] : devices_) {
      // A device with answers_ids false is still listed here and fails later in Ids, as one does
      // that is unplugged between the two calls.
      if (device.present) paths.push_back(path);
    }
    return paths;
  }
  std::optional<winhid::DeviceIds> Ids(const std::string& path) override {
    FakeDevice* device = Find(path);
    if (device == nullptr || !device->answers_ids) return std::nullopt;
    return device->ids;
  }
  std::string Product(const std::string& path) override {
    FakeDevice* device = Find(path);
    return device == nullptr ? std::string() : device->product;
  }
  std::unique_ptr<winhid::DeviceChannel> Open(const std::string& path) override {
    // Counted before the lookup, so attempts on absent devices show up too. FakeDevice::opened
    // counts successes only.
    ++open_calls;
    FakeDevice* device = Find(path);
    if (device == nullptr) return nullptr;
    return std::make_unique<FakeChannel>(*device);
  }
  int open_calls = 0;

 private:
  // An unplugged device looks the same as an unknown path to Ids, Product and Open.
  FakeDevice* Find(const std::string& path) {
    auto found = devices_.find(path);
    return found == devices_.end() || !found->second.present ? nullptr : &found->second;
  }
  std::map<std::string, FakeDevice>& devices_;
};

class WinHidControl : public ::testing::Test {
 protected:
  WinHidControl() {
    auto system = std::make_unique<FakeSystem>(devices_);
    // The library takes ownership on the next line, so the plain pointer is kept first. It is
    // valid only as long as that library lives.
    system_ = system.get();
    library_ = std::make_unique<winhid::HidControl>(std::move(system));
  }
  // The library gives up channels whose transfer never came back without
  // destroying them; the test frees them once the library is gone.
  ~WinHidControl() override { FreeAbandoned(); }

  void FreeAbandoned() {
    // The library must go first: it destroys the channels it still holds, and those take
    // themselves off the live lists. What remains there was given up. Deleting those channels
    // first would leave the library with dangling pointers.
    library_.reset();
    // Each delete shortens live through the channel's destructor, which is what ends the inner
    // loop.
    for (auto& [path, device] : devices_) {
      while (!device.live.empty()) delete device.live.back();
    }
  }

  // Scans for the bootloader and returns a byte copy of record 0, as the
  // loaders use it.
  HidControlRecord FirstRecord() {
    // The fake lists paths in map order, so record 0 belongs to the first matching path in sorting
    // order.
    std::uint8_t count = 0;
    library_->Scan(table_.data(), &count, 0x0483, 0x572A);
    EXPECT_GE(count, 1);
    HidControlRecord copy;
    std::memcpy(&copy, &table_[0], sizeof copy);
    return copy;
  }

  // Declared before library_ so that it is destroyed after it; channels and the fake system hold
  // references into this map. A std::map also keeps its elements in place when others are added.
  std::map<std::string, FakeDevice> devices_;
  FakeSystem* system_ = nullptr;
  std::unique_ptr<winhid::HidControl> library_;
  std::array<HidControlRecord, 33> table_{};  // one more than the contract's table
};

TEST_F(WinHidControl, ScanOffersOnlyMatchingDevicesWhosePathsFitTheRecord) {
  // The filler alone is kMaxPath long, so with prefix and suffix the path cannot fit whatever the
  // exact limit is.
  const std::string too_long = "\\\\?\\hid#" + std::string(hidcontrol::kMaxPath, 'x') + kSuffix;
  // Indexing creates the device with matching defaults, and the assignment then changes one
  // property. Of the seven devices, "a" and "f" remain: the others have a wrong id, no answer, no
  // presence, too long a path or another interface class.
  devices_[HidPath("a")].product = std::string(300, 'p');
  devices_[HidPath("b")].ids = {0x0483, 0x572B};
  devices_[HidPath("c")].answers_ids = false;
  devices_[HidPath("d")].present = false;
  devices_[too_long] = {};
  // Its ids match, so only the form of the path can rule it out.
  devices_["\\\\?\\usb#vid_0483&pid_572a#e#{a5dcbf10-6530-11d2-901f-00c04fb951ed}"] = {};
  devices_[HidPath("f")].product = "caf\xe9 ?";

  std::uint8_t count = 99;
  library_->Scan(table_.data(), &count, 0x0483, 0x572A);
  ASSERT_EQ(count, 2);
  hid::DeviceRecord first;
  std::memcpy(first.bytes.data(), &table_[0], hid::kRecordSize);
  // 300 characters go in and 255 come out: a long string is cut, and does not cost the device its
  // place.
  EXPECT_EQ(first.ProductString(), std::string(255, 'p'));
  EXPECT_EQ(hidcontrol::DevicePathOf(table_[0], winhid::kRecordMark), HidPath("a"));
  EXPECT_EQ(hidcontrol::DevicePathOf(table_[1], winhid::kRecordMark), HidPath("f"));
  EXPECT_EQ(hid::ReadProductString(hid::BytesOf(table_[1])), "caf\xe9 ?");

  library_->Scan(table_.data(), &count, 0x0483, 0x1234);
  EXPECT_EQ(count, 0) << "the count is set on every call";
}

TEST_F(WinHidControl, ScanFillsAtMost32Records) {
  for (int i = 0; i < 40; ++i) devices_[HidPath("dev" + std::to_string(100 + i))] = {};
  // Marks the 33rd record, which lies just past the contract's table, to reveal a write beyond the
  // end.
  std::memset(&table_[32], 0x5A, sizeof table_[32]);
  std::uint8_t count = 0;
  library_->Scan(table_.data(), &count, 0x0483, 0x572A);
  EXPECT_EQ(count, 32);
  EXPECT_EQ(table_[32].bytes[0], 0x5A) << "nothing written past the 32nd record";
}

TEST_F(WinHidControl, NullPointersAreAnsweredWithNothing) {
  devices_[HidPath("a")] = {};
  std::uint8_t count = 7;
  library_->Scan(nullptr, &count, 0x0483, 0x572A);
  EXPECT_EQ(count, 0);
  // Passes by not crashing; there is no count to look at.
  library_->Scan(table_.data(), nullptr, 0x0483, 0x572A);
  HidControlRecord record = FirstRecord();
  std::array<std::uint8_t, 64> report{};
  EXPECT_EQ(library_->Read(nullptr, report.data()), 0);
  EXPECT_EQ(library_->Read(&record, nullptr), 0);
  EXPECT_EQ(library_->Write(nullptr, report.data()), 0);
  EXPECT_EQ(library_->Write(&record, nullptr), 0);
  // FirstRecord has scanned by now, so this also shows that a scan opens no device.
  EXPECT_EQ(system_->open_calls, 0);
}

TEST_F(WinHidControl, WritesReportNumberZeroAndPadsToTheDevicesLength) {
  devices_[HidPath("a")].lengths = {65, 70};
  const HidControlRecord record = FirstRecord();
  std::array<std::uint8_t, 64> report;
  // Bytes run from 1 to 64, none of them zero, so data cannot be mistaken for the report number or
  // the padding.
  for (std::size_t i = 0; i < report.size(); ++i) report[i] = static_cast<std::uint8_t>(i + 1);

  ASSERT_EQ(library_->Write(&record, report.data()), 1);
  const auto& sent = devices_[HidPath("a")].written.at(0);
  // 70 bytes are 1 for the report number, 64 of data and 5 zeros, at positions 65 to 69.
  ASSERT_EQ(sent.size(), 70u);
  EXPECT_EQ(sent[0], 0);
  EXPECT_TRUE(std::equal(report.begin(), report.end(), sent.begin() + 1));
  EXPECT_EQ(sent[65], 0);
  EXPECT_EQ(sent[69], 0);
}

TEST_F(WinHidControl, DeviceWithoutRoomForA64ByteReportIsNeverWritten) {
  // 9 bytes hold the report number and 8 of data. The write is refused, not cut down to fit.
  devices_[HidPath("a")].lengths = {65, 9};
  const HidControlRecord record = FirstRecord();
  std::array<std::uint8_t, 64> report{};
  EXPECT_EQ(library_->Write(&record, report.data()), 0);
  EXPECT_TRUE(devices_[HidPath("a")].written.empty());
}

TEST_F(WinHidControl, ReadsTakeTheReportNumberOffAndFillShortReportsWithZeros) {
  FakeDevice& device = devices_[HidPath("a")];
  std::vector<std::uint8_t> full(65, 0xEE);
  full[0] = 0;
  // Three inputs: a full report, one with two data bytes, and one with the report number only.
  device.inputs = {full, {0, 'W', 'e'}, {0}};
  const HidControlRecord record = FirstRecord();
  std::array<std::uint8_t, 64> report{};

  ASSERT_EQ(library_->Read(&record, report.data()), 1);
  EXPECT_EQ(report[0], 0xEE);
  EXPECT_EQ(report[63], 0xEE);
  // The buffer still holds 0xEE from the first read, so the zeros from position 2 on prove that
  // the library fills the rest.
  ASSERT_EQ(library_->Read(&record, report.data()), 1);
  EXPECT_EQ(report[0], 'W');
  EXPECT_EQ(report[1], 'e');
  EXPECT_EQ(report[2], 0);
  EXPECT_EQ(report[63], 0);
  EXPECT_EQ(library_->Read(&record, report.data()), 0) << "a report number alone is no report";
  EXPECT_EQ(library_->Read(&record, report.data()), 0) << "nothing waiting";
  EXPECT_EQ(device.opened, 1) << "one handle serves every call, empty reads included";
}

// What each failure does to the handle: kept, closed and opened afresh, or
// given up without being closed.
TEST_F(WinHidControl, FailuresDecideTheFateOfTheHandle) {
  // closed_after is checked after the first call and opened_after_next_call after a second,
  // identical one.
  struct Case {
    const char* name;
    bool write;
    IoResult result;
    int closed_after;
    int opened_after_next_call;
  };
  // Nothing within the wait is normal for a read and keeps the handle, but for a write it counts
  // as a failure. A stuck transfer shows 0 closed and 2 opened: the old handle is left alone,
  // because the system may still be using its buffers, and a new one replaces it.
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
    // Has to come before the clear, since channels log into their device when they are destroyed.
    FreeAbandoned();
    devices_.clear();
    FakeDevice& device = devices_[HidPath("a")];
    (c.write ? device.write_result : device.empty_read) = c.result;
    library_ = std::make_unique<winhid::HidControl>(std::make_unique<FakeSystem>(devices_));
    const HidControlRecord record = FirstRecord();
    std::array<std::uint8_t, 64> report{};

    const auto call = [&] {
      return c.write ? library_->Write(&record, report.data()) : library_->Read(&record, report.data());
    };
    EXPECT_EQ(call(), 0);
    EXPECT_EQ(device.closed, c.closed_after);
    // The scripted result is still in force, so this call may fail as well; what matters is
    // whether it had to open a new handle.
    call();
    EXPECT_EQ(device.opened, c.opened_after_next_call);
  }
}

TEST_F(WinHidControl, DeviceThatVanishedAfterTheScanGetsNothingUntilItIsBack) {
  FakeDevice& device = devices_[HidPath("a")];
  const HidControlRecord record = FirstRecord();
  std::array<std::uint8_t, 64> report{};
  ASSERT_EQ(library_->Write(&record, report.data()), 1);

  device.write_result = IoResult::kFailed;  // unplugged with the handle open
  // This failure closes the handle, so the calls that follow have to open the device again and
  // cannot.
  EXPECT_EQ(library_->Write(&record, report.data()), 0);
  device.present = false;
  EXPECT_EQ(library_->Write(&record, report.data()), 0);
  EXPECT_EQ(library_->Read(&record, report.data()), 0);

  device.present = true;  // back at the same path
  device.write_result = IoResult::kDone;
  EXPECT_EQ(library_->Write(&record, report.data()), 1);
  // The record holds the path, so it works again without a new scan. The two attempts in between
  // never produced a channel and are not counted.
  EXPECT_EQ(device.opened, 2);
}

TEST_F(WinHidControl, ScanClosesTheHandlesOfDevicesThatAreGone) {
  devices_[HidPath("a")] = {};
  devices_[HidPath("b")] = {};
  std::uint8_t count = 0;
  library_->Scan(table_.data(), &count, 0x0483, 0x572A);
  ASSERT_EQ(count, 2);
  std::array<std::uint8_t, 64> report{};
  // The scan opened nothing; these writes are what create the two handles.
  library_->Write(&table_[0], report.data());
  library_->Write(&table_[1], report.data());
  ASSERT_EQ(library_->OpenCount(), 2u);

  devices_[HidPath("a")].present = false;
  library_->Scan(table_.data(), &count, 0x0483, 0x572A);
  EXPECT_EQ(library_->OpenCount(), 1u);
  EXPECT_EQ(devices_[HidPath("a")].closed, 1);
  // A device that is still there keeps its handle through a scan.
  EXPECT_EQ(devices_[HidPath("b")].closed, 0);
}

// A record is the caller's memory: whatever it holds, only a HID interface
// path written by this library is ever opened.
TEST_F(WinHidControl, RecordsOfNoDeviceOfOursOpenNothing) {
  const std::string not_hid = "C:\\Windows\\win.ini";
  // Makes the file openable in the fake, so that a refusal must come from the library.
  devices_[not_hid] = {};
  std::vector<HidControlRecord> records(4);
  std::memset(&records[0], 0, sizeof records[0]);
  ASSERT_TRUE(hidcontrol::PackDevicePath(records[1], winhid::kRecordMark, not_hid, "x"));
  // A good HID path under another library's mark: the mark alone must rule it out.
  ASSERT_TRUE(hidcontrol::PackDevicePath(records[2], {'H', 'I', 'D', 'R', 'A', 'W', '0', '1'},
                                         HidPath("a"), "x"));
  ASSERT_TRUE(hidcontrol::PackDevicePath(records[3], winhid::kRecordMark, HidPath("gone"), "x"));
  std::array<std::uint8_t, 64> report{};
  for (const HidControlRecord& record : records) {
    EXPECT_EQ(library_->Read(&record, report.data()), 0);
    EXPECT_EQ(library_->Write(&record, report.data()), 0);
  }
  // The two attempts are the Read and the Write of records[3], whose mark and path are both good
  // but whose device does not exist.
  EXPECT_EQ(system_->open_calls, 2) << "only the HID path of ours was tried";
  EXPECT_EQ(library_->OpenCount(), 0u);
}

TEST(WinHidFraming, InterfacePaths) {
  struct Case {
    std::string path;
    bool hid;
  };
  // Case does not matter, but there must be something between prefix and suffix, and the suffix
  // must come last. The last path is given its length, 11, because the literal would otherwise
  // stop at the null inside it, just as a Windows call taking a C string would.
  const Case cases[] = {
      {HidPath("7&1a2b&0&0000"), true},
      {"\\\\?\\HID#VID_0483&PID_572A#7&1A2B&0&0000#{4D1E55B2-F16F-11CF-88CB-001111000030}", true},
      {"\\\\?\\" + std::string(kSuffix), false},
      {"\\\\.\\COM1", false},
      {"C:\\temp\\x#{4d1e55b2-f16f-11cf-88cb-001111000030}", false},
      {HidPath("a") + "\\..\\..\\file", false},
      {std::string("\\\\?\\hid#a\0b", 11) + kSuffix, false},
  };
  for (const Case& c : cases) EXPECT_EQ(winhid::IsHidInterfacePath(c.path), c.hid) << c.path;
}

TEST(WinHidFraming, ReadBuffersHoldAFramedReportAtLeast) {
  // A device that reports no length still gets 65 bytes; a longer one gets its own length.
  EXPECT_EQ(winhid::InputBufferSize({0, 0}), 65u);
  EXPECT_EQ(winhid::InputBufferSize({65, 65}), 65u);
  EXPECT_EQ(winhid::InputBufferSize({129, 65}), 129u);

  std::array<std::uint8_t, 64> report;
  report.fill(0x11);
  const std::vector<std::uint8_t> framed(129, 0x22);
  // 500 bytes are claimed but 129 are there, and of those the 64 after the report number go into
  // the report.
  EXPECT_TRUE(winhid::UnframeInputReport(framed, 500, report)) << "a count beyond the buffer is cut";
  EXPECT_EQ(report[63], 0x22);
  report.fill(0x11);
  EXPECT_FALSE(winhid::UnframeInputReport(framed, 0, report));
  EXPECT_EQ(report[0], 0x11) << "left untouched";
}

}  // namespace
