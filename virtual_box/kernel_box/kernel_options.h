// The command line of usb_kernel_box: the virtual box's own behaviour and
// fault options, what only a kernel device can show, and the program to run.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "hidaccess/record_layout.h"
#include "virtual_box/box_options.h"

namespace kbox {

struct KernelOptions {
  vbox::BoxOptions box;          // devices, behaviour, result file, run time
  std::string description_file;  // the device description with its fields
  // The devices come on the bus once this file exists (a person plugging the
  // box in), or after this many ms; with neither, before the program starts.
  std::string arrive_when;
  std::optional<int> arrive_after_ms;
  // The length of every input report the device produces; a reader gets as
  // much of it as its buffer holds, as from hidraw.
  std::size_t report_bytes = hid::kReportSize;
  std::vector<std::string> command;  // the program under test and its arguments
};

// On a mistake returns nullopt and says why in `error`.
std::optional<KernelOptions> ParseKernelOptions(const std::vector<std::string>& args, std::string& error);

extern const char* const kKernelUsage;

}  // namespace kbox
