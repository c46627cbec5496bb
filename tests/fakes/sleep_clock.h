// A monotonic clock on which time passes only by the virtual clock's sleeps,
// so that what a loader does at a time is as exact as its pacing.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/monotonic_clock.h"
#include "tests/fakes/virtual_clock.h"

namespace testing_support {

class SleepClock final : public platform::MonotonicClock {
 public:
  explicit SleepClock(const VirtualClock& sleeps) : sleeps_(sleeps) {}

  std::int64_t NowMs() override {
    for (; counted_ < sleeps_.sleeps.size(); ++counted_) now_ += sleeps_.sleeps[counted_];
    return now_;
  }

 private:
  const VirtualClock& sleeps_;
  std::size_t counted_ = 0;
  std::int64_t now_ = 0;
};

}  // namespace testing_support
