// The steady clock port: how the window's logic tells how much time has
// passed (for progress and stalls), so tests can run on a virtual clock.
// Blocking: none. Failures: none.
#pragma once

#include <chrono>

namespace box_update {

class SteadyClock {
 public:
  virtual ~SteadyClock() = default;
  virtual std::chrono::steady_clock::time_point Now() const = 0;
};

}  // namespace box_update
