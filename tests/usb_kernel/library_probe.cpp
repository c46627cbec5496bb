// Drives the real-USB library one call at a time, as a loader would, across
// the box's restarts; run by the replug test under usb_kernel_box. Writes one
// line per step to OUT_FILE.
//   usb_library_probe LIBRARY IMAGE OUT_FILE
// IMAGE is one block (1024 bytes): the box takes it as a complete image,
// leaves at once and comes back (--leave-ms 0, --restart-ms N).
#include <algorithm>
#include <chrono>
#include <fstream>
#include <iostream>
#include <iterator>
#include <thread>
#include <vector>

#include "hidaccess/hid_library.h"

namespace {

using namespace std::chrono_literals;

bool Found(hid::HidPort& hid) {
  hid::DeviceTable table;
  std::uint8_t count = 0;
  hid.Scan(table, count, hid::kVendorId, hid::kProductIdA);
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

}  // namespace

int main(int argc, char** argv) {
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
  hid->Scan(table, count, hid::kVendorId, hid::kProductIdA);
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
  hid->Scan(table, count, hid::kVendorId, hid::kProductIdA);
  record = table[0];
  out << "rescan " << int(count) << " write " << hid->Write(record, probe) << '\n';
  return 0;
}
