// The command line of usb_gadget_box: the virtual box's own behaviour and
// fault options, what only a gadget on a USB device controller can do, and
// the program to run while the box is on the bus.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "virtual_box/box_options.h"

namespace gbox {

struct GadgetOptions {
  vbox::BoxOptions box;  // devices, behaviour, result file, run time
  // Device N of the box is bound to the controller PREFIX<N> (dummy_hcd's
  // controllers are dummy_udc.0, dummy_udc.1, ...).
  std::string udc_prefix = "dummy_udc.";
  // The devices come on the bus once this file exists, or after this many
  // ms; with neither, before the program starts.
  std::string arrive_when;
  std::optional<int> arrive_after_ms;
  // The first appearance ends this many ms after its bind and the box comes
  // back --restart-ms later: a plug whose contact bounces.
  std::optional<int> bounce_after_ms;
  // The same once this file exists (when the devices are on the bus then), so
  // that a test can time the bounce to what a program has logged; with
  // bounce_holds, once the file holds that text (a log line), which the box
  // sees within a step where a script polling for it may take 100 ms.
  std::string bounce_when;
  std::string bounce_holds;
  std::vector<std::string> command;  // the program and its arguments; may be empty
};

// On a mistake returns nullopt and says why in `error`.
std::optional<GadgetOptions> ParseGadgetOptions(const std::vector<std::string>& args, std::string& error);

extern const char* const kGadgetUsage;

}  // namespace gbox
