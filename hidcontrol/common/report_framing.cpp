/*
 * Shifts a report by one byte to make room for the report number, or back again, fitting it to the
 * device's transfer length.
 */
#include "hidcontrol/common/report_framing.h"

#include <algorithm>

namespace hidcontrol {

std::optional<std::vector<std::uint8_t>> FrameOutputReport(ConstReportSpan report,
                                                           const ReportLengths& lengths) {
  if (lengths.output < kFramedBytes) return std::nullopt;
  // The zero fill supplies both the report number and the padding.
  std::vector<std::uint8_t> framed(lengths.output, 0);
  std::copy(report.begin(), report.end(), framed.begin() + 1);
  return framed;
}

std::size_t InputBufferSize(const ReportLengths& lengths) { return std::max(lengths.input, kFramedBytes); }

bool UnframeInputReport(std::span<const std::uint8_t> framed, std::size_t got, ReportSpan report) {
  got = std::min(got, framed.size());
  if (got < 2) return false;
  // Nine bytes read give 8 report bytes and 56 zeros; anything past 64 is dropped.
  const std::size_t body = std::min(got - 1, hid::kReportSize);
  std::fill(report.begin(), report.end(), 0);
  std::copy_n(framed.begin() + 1, body, report.begin());
  return true;
}

}  // namespace hidcontrol
