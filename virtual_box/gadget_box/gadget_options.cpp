/*
 * Splits the command line of the gadget program in three: the gadget's own options, the arguments
 * handed on to vbox::ParseOptions, and the program after "--". Own options are checked and stored
 * during the scan, while the rest are collected untouched and parsed at the end, so a mistake in
 * an own option is reported first. Each failure returns nullopt with the reason in error.
 */
#include "virtual_box/gadget_box/gadget_options.h"

#include <algorithm>
#include <charconv>

namespace gbox {
namespace {

// The virtual box's options that mean nothing without its socket and its
// event file: the gadget is found on the bus, and the box lives exactly as
// long as the program it serves.
const char* const kSocketOnly[] = {"--port", "--port-file", "--events", "--exit-after-image"};

bool ParseMs(const std::string& text, std::optional<int>& value) {
  int number = 0;
  const char* end = text.data() + text.size();
  const auto [ptr, ec] = std::from_chars(text.data(), end, number);
  // The whole text must be a number from 0 to 3600000 (one hour): "250" passes, while "250ms"
  // stops before the end and "-1" is below the range. On failure value keeps what it had.
  if (ec != std::errc() || ptr != end || number < 0 || number > 3600000) return false;
  value = number;
  return true;
}

}  // namespace

// The extern declaration in the header gives this const pointer external linkage; without it the
// name would be local to this file and main could not link to it.
const char* const kGadgetUsage =
    "usage: usb_gadget_box [options] [-- PROGRAM [ARGUMENTS...]]\n"
    "Plays the control box as a USB HID gadget (configfs, /dev/hidgN) on a device\n"
    "controller, runs PROGRAM while it serves, and reports what the box received.\n"
    "Without PROGRAM it serves until interrupted or --run-ms is up. Needs root.\n"
    "  --udc PREFIX         device N of the box goes to controller PREFIX<N> (default dummy_udc.)\n"
    "  --arrive-when FILE   bind the devices once FILE exists\n"
    "  --arrive-after-ms N  bind the devices N ms after the start\n"
    "  --bounce-after-ms N  the first appearance ends N ms after its bind; the box is back\n"
    "                       --restart-ms later\n"
    "  --bounce-when FILE   the devices on the bus leave once FILE exists and are back\n"
    "                       --restart-ms later (once)\n"
    "  --bounce-holds TEXT  with --bounce-when: once FILE holds TEXT\n"
    "The virtual box's options, with the same meaning:\n"
    "  --device PID:TEXT, --expect FILE, --signature A,B,C,D,E,F, --go-ahead, --reply TEXT,\n"
    "  --refuse-writes (reports are dropped), --ack-limit N, --vanish-after N (the gadget is\n"
    "  unbound for good), --bounce-after N, --bounce-ms N (unbound after N image blocks, bound\n"
    "  again as a fresh bootloader), --garbage, --pace-ms N, --leave-ms N, --restart-ms N (after\n"
    "  a complete image the gadget is unbound, then bound again), --result FILE, --run-ms N\n"
    "Exit code: PROGRAM's (0 without one); 2 when the gadget cannot be made or bound.\n";

std::optional<GadgetOptions> ParseGadgetOptions(const std::vector<std::string>& args, std::string& error) {
  GadgetOptions options;
  std::vector<std::string> box_args;
  std::size_t i = 0;
  for (; i < args.size() && args[i] != "--"; ++i) {
    const std::string& name = args[i];
    if (std::find(std::begin(kSocketOnly), std::end(kSocketOnly), name) != std::end(kSocketOnly)) {
      error = name + " has no meaning for a USB gadget";
      return std::nullopt;
    }
    const bool own = name == "--udc" || name == "--arrive-when" || name == "--arrive-after-ms" ||
                     name == "--bounce-after-ms" || name == "--bounce-when" || name == "--bounce-holds";
    if (!own) {
      // Names and values of the box's options are passed on one argument at a time, in their
      // order, so this loop need not know which of them take a value.
      box_args.push_back(name);
      continue;
    }
    // An empty value is refused, so an empty arrive_when, bounce_when or bounce_holds later means
    // that the option was not given. "--" is no value either, as it begins the program.
    if (i + 1 >= args.size() || args[i + 1] == "--" || args[i + 1].empty()) {
      error = "bad or missing value for " + name;
      return std::nullopt;
    }
    // Moves past the value, so that the loop does not take it for an option name.
    const std::string& value = args[++i];
    bool ok = true;
    if (name == "--udc") {
      options.udc_prefix = value;
    } else if (name == "--arrive-when") {
      options.arrive_when = value;
    } else if (name == "--arrive-after-ms") {
      ok = ParseMs(value, options.arrive_after_ms);
    } else if (name == "--bounce-when") {
      options.bounce_when = value;
    } else if (name == "--bounce-holds") {
      options.bounce_holds = value;
    } else {
      // Only --bounce-after-ms is left here, since own let no other name through. A new own option
      // needs its own branch above.
      ok = ParseMs(value, options.bounce_after_ms);
    }
    if (!ok) {
      error = "bad or missing value for " + name;
      return std::nullopt;
    }
  }
  // Checked after the scan, so the two options may come in either order.
  if (!options.bounce_holds.empty() && options.bounce_when.empty()) {
    error = "--bounce-holds needs --bounce-when";
    return std::nullopt;
  }
  // i stands on "--" if there is one. For --udc x. -- prog -v it stops at index 2 and the command
  // becomes prog -v; a "--" at the very end leaves the command empty.
  if (i < args.size()) options.command.assign(args.begin() + static_cast<std::ptrdiff_t>(i + 1), args.end());
  auto box = vbox::ParseOptions(box_args, vbox::kDefaultPort, error);
  if (!box) return std::nullopt;
  options.box = std::move(*box);
  return options;
}

}  // namespace gbox
