/*
 * Splits the arguments at the first "--": options stand before it, the program and its arguments
 * after it. One pass over the options stores those kept here, rejects the ones listed as
 * socket-only and collects the rest, which vbox::ParseOptions then parses as one list. Everything
 * is gathered in a local KernelOptions, so a mistake yields nullopt and never a half-filled
 * result.
 */
#include "virtual_box/kernel_box/kernel_options.h"

#include <algorithm>
#include <charconv>

namespace kbox {
namespace {

// The virtual box's options that mean nothing without its socket and its
// event file: the kernel device is found through sysfs and heard through
// uevents, and the box lives exactly as long as the program it serves.
const char* const kSocketOnly[] = {"--port", "--port-file", "--events", "--exit-after-image"};

// The whole text must be the number: "12x" fails because parsing stops before `end`, and an
// overflowing number fails through `ec`. A number outside low..high is still written to `value`,
// so use it only after true.
bool ParseInt(const std::string& text, long long low, long long high, long long& value) {
  const char* end = text.data() + text.size();
  const auto [ptr, ec] = std::from_chars(text.data(), end, value);
  return ec == std::errc() && ptr == end && value >= low && value <= high;
}

}  // namespace

const char* const kKernelUsage =
    "usage: usb_kernel_box [options] -- PROGRAM [ARGUMENTS...]\n"
    "Runs PROGRAM with an emulated kernel device (umockdev) for each box device:\n"
    "sysfs entries, /dev/hidrawN answered by the bootloader, uevents.\n"
    "  --description FILE   the device description (default: control_box.umockdev beside\n"
    "                       this program)\n"
    "  --arrive-when FILE   plug the devices in once FILE exists\n"
    "  --arrive-after-ms N  plug the devices in N ms after PROGRAM started\n"
    "  --report-bytes N     every input report is N bytes long (1..4096; default 64)\n"
    "The virtual box's options, with the same meaning:\n"
    "  --device PID:TEXT, --expect FILE, --signature A,B,C,D,E,F, --go-ahead, --reply TEXT,\n"
    "  --refuse-writes (writes fail with EIO), --ack-limit N, --vanish-after N (the device\n"
    "  is unplugged), --garbage, --pace-ms N, --leave-ms N, --restart-ms N, --result FILE,\n"
    "  --run-ms N (PROGRAM is stopped after N ms)\n"
    "Exit code: PROGRAM's; 2 when the box cannot be set up or a device cannot be plugged in,\n"
    "77 when umockdev is not installed.\n";

std::optional<KernelOptions> ParseKernelOptions(const std::vector<std::string>& args, std::string& error) {
  KernelOptions options;
  std::vector<std::string> box_args;
  std::size_t i = 0;
  for (; i < args.size() && args[i] != "--"; ++i) {
    const std::string& name = args[i];
    const bool own = name == "--description" || name == "--arrive-when" || name == "--arrive-after-ms" ||
                     name == "--report-bytes";
    if (std::find(std::begin(kSocketOnly), std::end(kSocketOnly), name) != std::end(kSocketOnly)) {
      error = name + " has no meaning for a kernel device";
      return std::nullopt;
    }
    if (!own) {
      // The value of a box option arrives here as an entry of its own, as this loop does not know
      // which of them take one: "--ack-limit 3" adds two entries.
      box_args.push_back(name);
      continue;
    }
    // A "--" in the value's place counts as a missing value; otherwise the separator would be
    // taken as a file name and the program's own arguments read as options.
    if (i + 1 >= args.size() || args[i + 1] == "--") {
      error = "bad or missing value for " + name;
      return std::nullopt;
    }
    const std::string& value = args[++i];
    long long number = 0;
    if (name == "--description") {
      options.description_file = value;
    } else if (name == "--arrive-when") {
      options.arrive_when = value;
    } else if (name == "--arrive-after-ms" && ParseInt(value, 0, 3600000, number)) {
      options.arrive_after_ms = static_cast<int>(number);
    } else if (name == "--report-bytes" && ParseInt(value, 1, 4096, number)) {
      options.report_bytes = static_cast<std::size_t>(number);
    } else {
      // A number that is malformed or out of range fails its branch's condition and ends up here,
      // as "--report-bytes 5000" does with its limit of 4096.
      error = "bad or missing value for " + name;
      return std::nullopt;
    }
  }
  // `i` stands on the "--", or at args.size() when there is none, and the test covers both: a lone
  // "--" gives 1 >= 1, a lone "--garbage" gives 2 >= 1.
  if (i + 1 >= args.size()) {
    error = "no program to run (after --)";
    return std::nullopt;
  }
  options.command.assign(args.begin() + static_cast<std::ptrdiff_t>(i + 1), args.end());
  auto box = vbox::ParseOptions(box_args, vbox::kDefaultPort, error);
  if (!box) return std::nullopt;
  options.box = std::move(*box);
  return options;
}

}  // namespace kbox
