/*
 * Answers the loaders from fuzz input: a scan finds one device for either known product id, reads
 * drain the reply queue, and writes fail by a repeating bit pattern.
 */
#include "tests/fakes/fuzz_hid.h"

#include <algorithm>

#include "contracts/bootloaders.h"

namespace fuzz {

void FuzzHid::Scan(hid::DeviceTable& table, std::uint8_t& count, std::uint16_t vid, std::uint16_t pid) {
  count = 0;
  if (vid != contracts::kVendorId || (pid != contracts::kProductIdA && pid != contracts::kProductIdB)) return;
  table[0] = hid::DeviceRecord{};
  table[0].SetProductString(product);
  count = 1;
}

bool FuzzHid::Read(hid::DeviceRecord& /*record*/, hid::Report& report) {
  if (replies.empty()) return false;
  report = replies.front();
  replies.pop_front();
  return true;
}

bool FuzzHid::Write(hid::DeviceRecord& /*record*/, hid::Report& report) {
  // With the pattern 0b101, writes 0, 2, 8 and 10 fail; failed ones count as well, so the pattern
  // moves on.
  const bool fails = (failing_writes >> (write_calls % 8)) & 1U;
  ++write_calls;
  if (fails) return false;
  ++writes;
  last_written = report;
  return true;
}

std::deque<hid::Report> ReportsFrom(const std::uint8_t* data, std::size_t size) {
  std::deque<hid::Report> reports;
  for (std::size_t at = 0; at < size; at += hid::kReportSize) {
    hid::Report report{};
    // 100 bytes give two reports, the second with 36 bytes and 28 zeros; no input gives an empty
    // queue.
    std::copy_n(data + at, std::min(hid::kReportSize, size - at), report.begin());
    reports.push_back(report);
  }
  return reports;
}

}  // namespace fuzz
