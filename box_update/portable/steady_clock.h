// The steady clock port on std::chrono::steady_clock, for every platform.
#pragma once

#include "box_update/ports/clock.h"

namespace box_update {

class StdSteadyClock final : public SteadyClock {
 public:
  std::chrono::steady_clock::time_point Now() const override;
};

}  // namespace box_update
