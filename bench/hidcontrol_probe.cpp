// Times a HID library's calls as the programs make them (Windows; run under
// Wine by bench/hidcontrol_win32_bench.sh): the scan, and a read when no
// report is waiting. With a device found it also shows its product string.
//   hidcontrol_probe DLL [VID PID] [ROUNDS]
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "contracts/bootloaders.h"
#include "hidaccess/hid_library.h"
#include "hidcontrol/common/record_rules.h"

namespace {

using Clock = std::chrono::steady_clock;

struct Figures {
  double median_ms;
  double mean_ms;
  double max_ms;
};

template <typename Call>
Figures Time(int rounds, Call call) {
  std::vector<double> ms;
  for (int i = 0; i < rounds; ++i) {
    const auto start = Clock::now();
    call();
    ms.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
  }
  std::sort(ms.begin(), ms.end());
  double sum = 0;
  for (double one : ms) sum += one;
  return {ms[ms.size() / 2], sum / static_cast<double>(ms.size()), ms.back()};
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: hidcontrol_probe DLL [VID PID] [ROUNDS]\n");
    return 2;
  }
  const auto vid =
      static_cast<std::uint16_t>(argc > 3 ? std::strtoul(argv[2], nullptr, 16) : contracts::kVendorId);
  const auto pid =
      static_cast<std::uint16_t>(argc > 3 ? std::strtoul(argv[3], nullptr, 16) : contracts::kProductIdA);
  const int rounds = std::max(1, argc > 4 ? std::atoi(argv[4]) : 50);
  std::string error;
  auto library = hid::BoundHidLibrary::Bind(std::filesystem::absolute(argv[1]), error);
  if (!library) {
    std::fprintf(stderr, "%s\n", error.c_str());
    return 1;
  }
  hid::DeviceTable table{};
  std::uint8_t count = 0;
  const Figures scan = Time(rounds, [&] { library->Scan(table, count, vid, pid); });
  std::printf("scan %04x:%04x  found %u  median %.2f ms  mean %.2f ms  max %.2f ms  (%d scans)\n", vid, pid,
              count, scan.median_ms, scan.mean_ms, scan.max_ms, rounds);
  for (std::size_t i = 0; i < count; ++i) {
    std::printf("  record %zu: product \"%s\"\n", i, table[i].ProductString().c_str());
  }

  // A device's path in a record of ours, or one of no device when none was found.
  hid::DeviceRecord record = table[0];
  if (count == 0) {
    HidControlRecord raw{};
    hidcontrol::PackDevicePath(
        raw, hidcontrol::kWindowsRecords.mark,
        "\\\\?\\hid#vid_0483&pid_572a#0&0&0&0000#{4d1e55b2-f16f-11cf-88cb-001111000030}", "");
    std::copy(std::begin(raw.bytes), std::end(raw.bytes), record.bytes.begin());
  }
  int got = 0;
  const Figures read = Time(rounds, [&] {
    hid::Report report{};
    got += library->Read(record, report) ? 1 : 0;
  });
  std::printf("read %s  reports %d  median %.2f ms  mean %.2f ms  max %.2f ms  (%d reads)\n",
              count > 0 ? "(device, nothing sent to it)" : "(record of no device)", got, read.median_ms,
              read.mean_ms, read.max_ms, rounds);
  return 0;
}
