// The clock port over std::chrono::steady_clock.
#pragma once

#include "box_update/ports/clock.h"

namespace box_update {

class SystemSteadyClock final : public Clock {
 public:
  std::chrono::steady_clock::time_point Now() const override;
};

}  // namespace box_update
