// A steady clock that stands still until a test moves it.
#pragma once

#include <chrono>

#include "box_update/ports/clock.h"

namespace box_update_test {

class FakeSteadyClock final : public box_update::SteadyClock {
 public:
  std::chrono::steady_clock::time_point Now() const override { return now; }
  void Advance(std::chrono::milliseconds time) { now += time; }
  std::chrono::steady_clock::time_point now{std::chrono::hours(1)};
};

}  // namespace box_update_test
