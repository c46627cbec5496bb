// The monotonic clock port: milliseconds since some fixed start, never going
// back when the wall clock is set.
#pragma once

#include <cstdint>

namespace platform {

class MonotonicClock {
 public:
  virtual ~MonotonicClock() = default;
  virtual std::int64_t NowMs() = 0;
};

// The system's monotonic clock (std::chrono::steady_clock).
class SystemMonotonicClock final : public MonotonicClock {
 public:
  std::int64_t NowMs() override;
};

}  // namespace platform
