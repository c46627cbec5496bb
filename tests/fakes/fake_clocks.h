// The tests' stand-ins for time, one for each port that reads or spends it, so
// that no test sleeps for real and what happens at a time is exact:
// - RecordingSleeper (platform::Sleeper): sleeps for no time and remembers
//   every sleep, so tests can assert the loaders' exact pacing;
// - SleepDrivenClock (platform::MonotonicClock): time passes on it only by a
//   RecordingSleeper's sleeps, so a loader's clock moves with its pacing;
// - ManualClock (box_update::Clock): stands still until a test moves it.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <numeric>
#include <vector>

#include "box_update/ports/clock.h"
#include "platform/monotonic_clock.h"
#include "platform/sleeper.h"

namespace testing_support {

class RecordingSleeper final : public platform::Sleeper {
 public:
  void SleepMs(int milliseconds) override { sleeps.push_back(milliseconds); }
  long long TotalMs() const { return std::accumulate(sleeps.begin(), sleeps.end(), 0LL); }
  std::vector<int> sleeps;
};

class SleepDrivenClock final : public platform::MonotonicClock {
 public:
  explicit SleepDrivenClock(const RecordingSleeper& sleeper) : sleeper_(sleeper) {}

  std::int64_t NowMs() override {
    for (; counted_ < sleeper_.sleeps.size(); ++counted_) now_ += sleeper_.sleeps[counted_];
    return now_;
  }

 private:
  const RecordingSleeper& sleeper_;
  std::size_t counted_ = 0;
  std::int64_t now_ = 0;
};

class ManualClock final : public box_update::Clock {
 public:
  std::chrono::steady_clock::time_point Now() const override { return now; }
  void Advance(std::chrono::milliseconds time) { now += time; }
  std::chrono::steady_clock::time_point now{std::chrono::hours(1)};
};

}  // namespace testing_support
