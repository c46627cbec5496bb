// The virtual box program's command line.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "virtual_box/behaviour.h"
#include "virtual_box/virtual_box.h"

namespace vbox {

struct BoxOptions {
  std::uint16_t port = kDefaultPort;
  std::vector<DeviceSpec> devices;  // never empty after parsing
  Behaviour behaviour;
  std::string port_file;    // the bound port is written here
  std::string events_file;  // one line per arrival and removal
  std::string result_file;  // one line per transfer
  bool exit_after_image = false;
  int run_ms = 0;  // 0: until interrupted
};

// Reads the arguments (without the program name). `default_port` stands when
// --port is not given. On a mistake returns nullopt and says why in `error`.
std::optional<BoxOptions> ParseOptions(const std::vector<std::string>& args, std::uint16_t default_port,
                                       std::string& error);

extern const char* const kUsage;

}  // namespace vbox
