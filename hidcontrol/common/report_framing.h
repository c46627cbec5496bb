// How a 64-byte report travels through a HID stack: the device has no
// numbered reports, so every transfer starts with report number 0, and a
// transfer is exactly as long as the device's report length says.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "hidaccess/record_layout.h"
#include "hidcontrol/common/hid_system.h"

namespace hidcontrol {

// Report number and report: the least a device must take or give.
inline constexpr std::size_t kFramedBytes = 1 + hid::kReportSize;

using ReportSpan = std::span<std::uint8_t, hid::kReportSize>;
using ConstReportSpan = std::span<const std::uint8_t, hid::kReportSize>;

// The output transfer for `report`: report number 0, the 64 bytes, zeros up
// to the device's output length. nullopt when the device's output reports
// are too short for 64 bytes (or it has none).
std::optional<std::vector<std::uint8_t>> FrameOutputReport(ConstReportSpan report,
                                                           const ReportLengths& lengths);

// The buffer a read needs: the device's input length, or more when that is
// shorter than a framed report (a short device then gives a short report).
std::size_t InputBufferSize(const ReportLengths& lengths);

// Takes the report number off `got` bytes read into `framed` and fills all
// 64 bytes of `report`, zeros after a short report. False, with `report`
// untouched, when nothing beyond the report number came.
bool UnframeInputReport(std::span<const std::uint8_t> framed, std::size_t got, ReportSpan report);

}  // namespace hidcontrol
