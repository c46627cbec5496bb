/*
 * Plays a HID port from what a test sets up: scans answer from the device lists, reads take
 * replies from the front of the queue, and writes pass the test's policy before they are recorded.
 * The write hook can queue a reply that the next read returns.
 */
#include "tests/fakes/fake_hid.h"

#include <algorithm>

#include "contracts/bootloaders.h"

namespace testing_support {

hid::Report ReportFrom(const std::string& bytes) {
  // Bytes beyond the report's size are cut off; a shorter text leaves zeros behind it.
  hid::Report report{};
  std::copy_n(bytes.begin(), std::min(bytes.size(), report.size()), report.begin());
  return report;
}

void FakeHid::AddDevice(std::uint16_t pid, const std::string& product) { devices[pid].push_back(product); }

void FakeHid::Scan(hid::DeviceTable& table, std::uint8_t& count, std::uint16_t vid, std::uint16_t pid) {
  scanned_pids.push_back(pid);
  count = 0;
  if (vid != contracts::kVendorId) return;
  for (const auto& product : devices[pid]) {
    hid::DeviceRecord record;
    record.SetProductString(product);
    record.bytes[0] = static_cast<std::uint8_t>(count + 1);  // tells entries apart
    table[count++] = record;
  }
}

bool FakeHid::Read(hid::DeviceRecord&, hid::Report& report) {
  ++read_calls;
  if (replies.empty()) return false;
  report = replies.front();
  replies.pop_front();
  return true;
}

bool FakeHid::Write(hid::DeviceRecord&, hid::Report& report) {
  // Refused writes advance the index too.
  if (!accept_write(write_calls++)) return false;
  written.push_back(report);
  if (on_written) on_written(report);
  return true;
}

}  // namespace testing_support
