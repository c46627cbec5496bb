// Drives the real-USB library one call at a time, as a loader would, across
// the box's restarts; run by the replug test under usb_kernel_box. Writes one
// line per step to OUT_FILE.
//   usb_library_probe LIBRARY IMAGE OUT_FILE
// IMAGE is one block (1024 bytes): the box takes it as a complete image,
// leaves at once and comes back (--leave-ms 0, --restart-ms N).
//
//   usb_library_probe LIBRARY --scan-until FILE OUT_FILE
// scans without a pause until FILE exists, while boxes come and go, and
// writes what it saw: how often the box was offered and became present, and
// every offer whose product string was not the box's or whose node had
// already gone when the scan returned.
#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <thread>
#include <vector>

#include "contracts/bootloaders.h"
#include "hidaccess/hid_library.h"
#include "hidcontrol/common/device_path_record.h"
#include "hidcontrol/common/record_rules.h"

namespace {

using namespace std::chrono_literals;

bool Found(hid::HidPort& hid) {
  hid::DeviceTable table;
  std::uint8_t count = 0;
  hid.Scan(table, count, contracts::kVendorId, contracts::kProductIdA);
  return count == 1;
}

// Polls the scan, as the loaders' search does, until the box is (or is not) on the bus.
bool WaitFor(hid::HidPort& hid, bool present) {
  for (int pass = 0; pass < 200; ++pass) {
    if (Found(hid) == present) return true;
    std::this_thread::sleep_for(25ms);
  }
  return false;
}

bool SendBlock(hid::HidPort& hid, hid::DeviceRecord& record, const std::vector<std::uint8_t>& image) {
  for (std::size_t at = 0; at + hid::kReportSize <= image.size(); at += hid::kReportSize) {
    hid::Report report;
    std::copy_n(image.begin() + static_cast<std::ptrdiff_t>(at), report.size(), report.begin());
    if (!hid.Write(record, report)) return false;
  }
  return true;
}

int ScanUntil(hid::HidPort& hid, const std::string& stop_file, std::ofstream& out) {
  constexpr const char* kProduct = "F HID Bootloader";
  long scans = 0, offers = 0, arrivals = 0, wrong = 0, gone = 0;
  bool present = false;
  while (!std::filesystem::exists(stop_file)) {
    hid::DeviceTable table;
    std::uint8_t count = 0;
    hid.Scan(table, count, contracts::kVendorId, contracts::kProductIdA);
    ++scans;
    for (std::uint8_t i = 0; i < count; ++i) {
      ++offers;
      const std::string product = table[i].ProductString();
      HidControlRecord raw{};
      std::copy(table[i].bytes.begin(), table[i].bytes.end(), raw.bytes);
      const auto path = hidcontrol::DevicePathOf(raw, hidcontrol::kHidrawRecords.mark);
      struct stat info {};
      const bool node = path && stat(path->c_str(), &info) == 0;
      if (product != kProduct) {
        ++wrong;
        out << "wrong offer: \"" << product << "\" at " << path.value_or("?") << '\n';
      }
      if (!node) ++gone;
    }
    if (count > 0 && !present) ++arrivals;
    present = count > 0;
    // A loader's search pauses too; without any pause the scan alone would
    // starve udev of the time it needs to give the user each new node.
    std::this_thread::sleep_for(2ms);
  }
  out << "scans " << scans << " offers " << offers << " arrivals " << arrivals << " wrong " << wrong
      << " node-gone-after-scan " << gone << '\n';
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 5 && std::string(argv[2]) == "--scan-until") {
    std::string error;
    auto hid = hid::BoundHidLibrary::Bind(argv[1], error);
    if (!hid) {
      std::cerr << error << '\n';
      return 2;
    }
    std::ofstream out(argv[4]);
    return ScanUntil(*hid, argv[3], out);
  }
  if (argc != 4) {
    std::cerr << "usage: usb_library_probe LIBRARY IMAGE OUT_FILE\n";
    return 2;
  }
  std::string error;
  auto hid = hid::BoundHidLibrary::Bind(argv[1], error);
  if (!hid) {
    std::cerr << error << '\n';
    return 2;
  }
  std::ifstream in(argv[2], std::ios::binary);
  const std::vector<std::uint8_t> image{std::istreambuf_iterator<char>(in), {}};
  std::ofstream out(argv[3]);
  hid::Report probe{};

  hid::DeviceTable table;
  std::uint8_t count = 0;
  hid->Scan(table, count, contracts::kVendorId, contracts::kProductIdA);
  out << "scan " << int(count) << ' ' << table[0].ProductString() << '\n';
  hid::DeviceRecord record = table[0];  // a copy, as the loaders keep
  out << "first image sent " << SendBlock(*hid, record, image) << '\n';

  // Called while the box is away: both fail at once.
  out << "gone " << WaitFor(*hid, false) << '\n';
  out << "while away write " << hid->Write(record, probe) << " read " << hid->Read(record, probe) << '\n';
  // Back at the same node: the old record reaches the new device.
  out << "back " << WaitFor(*hid, true) << '\n';
  out << "second image sent " << SendBlock(*hid, record, image) << '\n';

  // Away and back without a call in between: the scan that no longer finds
  // the box closes the handle that held the node's number, so the box comes
  // back at the same node and the old record reaches it; so does a new scan.
  out << "gone " << WaitFor(*hid, false) << '\n';
  out << "back " << WaitFor(*hid, true) << '\n';
  const bool first = hid->Write(record, probe);
  const bool second = hid->Write(record, probe);
  out << "after return write " << first << " then " << second << '\n';
  hid->Scan(table, count, contracts::kVendorId, contracts::kProductIdA);
  record = table[0];
  out << "rescan " << int(count) << " write " << hid->Write(record, probe) << '\n';
  return 0;
}
