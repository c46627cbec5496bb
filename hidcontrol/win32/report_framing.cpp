/*
 * Converts between the program's fixed-size reports and the buffers of the Windows HID API, which
 * carry a report id byte in front. Output is framed before a write; input is read into a buffer of
 * InputBufferSize bytes and then stripped of its id. A separate check recognises the paths of HID
 * interfaces.
 */
#include "hidcontrol/win32/report_framing.h"

#include <algorithm>
#include <cctype>

namespace winhid {
namespace {

constexpr std::string_view kInterfacePrefix = "\\\\?\\";
// The HID device interface class, as setupapi ends every such path.
constexpr std::string_view kHidClassSuffix = "#{4d1e55b2-f16f-11cf-88cb-001111000030}";

bool EndsWithFolded(std::string_view text, std::string_view suffix) {
  if (text.size() < suffix.size()) return false;
  return std::equal(suffix.begin(), suffix.end(), text.end() - static_cast<std::ptrdiff_t>(suffix.size()),
                    [](char a, char b) {
                      return std::tolower(static_cast<unsigned char>(a)) ==
                             std::tolower(static_cast<unsigned char>(b));
                    });
}

}  // namespace

std::optional<std::vector<std::uint8_t>> FrameOutputReport(std::span<const std::uint8_t, hid::kReportSize> report,
                                                           const ReportLengths& lengths) {
  // A device whose output reports are too short to hold the frame gets no buffer at all, never a
  // cut report. The zero fill below supplies the report id in byte 0 and any padding after the
  // report.
  if (lengths.output < kFramedBytes) return std::nullopt;
  std::vector<std::uint8_t> framed(lengths.output, 0);
  std::copy(report.begin(), report.end(), framed.begin() + 1);
  return framed;
}

std::size_t InputBufferSize(const ReportLengths& lengths) {
  return std::max(lengths.input, kFramedBytes);
}

bool UnframeInputReport(std::span<const std::uint8_t> framed, std::size_t got,
                        std::span<std::uint8_t, hid::kReportSize> report) {
  got = std::min(got, framed.size());
  // A lone id byte carries no data and leaves `report` untouched. With got = 5, four bytes are
  // copied and the rest of `report` becomes zero, so nothing of an earlier report stays behind.
  if (got < 2) return false;
  const std::size_t body = std::min(got - 1, hid::kReportSize);
  std::fill(report.begin(), report.end(), 0);
  std::copy_n(framed.begin() + 1, body, report.begin());
  return true;
}

// The strict comparison demands at least one character between prefix and suffix and keeps the two
// from overlapping. An embedded NUL is refused because a C string call would end the path there.
bool IsHidInterfacePath(std::string_view path) {
  return path.size() > kInterfacePrefix.size() + kHidClassSuffix.size() &&
         path.substr(0, kInterfacePrefix.size()) == kInterfacePrefix &&
         EndsWithFolded(path, kHidClassSuffix) &&
         path.find('\0') == std::string_view::npos;
}

}  // namespace winhid
