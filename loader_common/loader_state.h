// The program-wide state that both loaders keep, one instance per run.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "hidaccess/hid_port.h"
#include "loader_common/firmware_image.h"
#include "loader_common/progress_publisher.h"
#include "platform/sleeper.h"

namespace loader {

// The values are shared by both loaders and appear in no file, but keep them
// as they are: they are the loaders' documented state numbers.
enum class LoaderState : std::uint8_t {
  Searching = 0,
  Connected = 2,
  Listening = 3,
  Unrecognised = 4,
  Done = 7,
  Transferring = 8,
  AwaitingGo = 9,
};

inline constexpr std::int32_t kSearchStepLimit = 500;
inline constexpr std::int32_t kConnectedStepLimit = 1000;

struct LoaderSession {
  LoaderSession(hid::HidPort& hid_port, platform::Sleeper& sleep_port, std::vector<std::string> args)
      : hid(hid_port), sleeper(sleep_port), arguments(std::move(args)) {}

  hid::HidPort& hid;
  platform::Sleeper& sleeper;
  std::vector<std::string> arguments;

  LoaderState state = LoaderState::Searching;
  bool connected = false;
  hid::DeviceTable table{};
  std::uint8_t count = 0;
  std::uint16_t vendor_id = 0;
  std::uint16_t product_id = 0;
  hid::DeviceRecord selected{};
  std::int32_t step = 0;
  std::int32_t step_limit = kSearchStepLimit;
  FirmwareImage image;
  ProgressPublisher progress;
  std::string scan_problem;  // the last one logged, so that each is logged once

  // An unrecognised device ends the run at once: nothing in the loop would
  // ever move on from it or count toward the step limit.
  bool Running() const {
    return state != LoaderState::Done && state != LoaderState::Unrecognised && step <= step_limit;
  }
};

}  // namespace loader
