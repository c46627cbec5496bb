#include "platform/monotonic_clock.h"

#include <chrono>

namespace platform {

std::int64_t SystemMonotonicClock::NowMs() {
  const auto since_start = std::chrono::steady_clock::now().time_since_epoch();
  return std::chrono::duration_cast<std::chrono::milliseconds>(since_start).count();
}

}  // namespace platform
