// A sleep port that sleeps for no time and remembers every sleep, so tests can
// assert the exact pacing.
#pragma once

#include <numeric>
#include <vector>

#include "platform/sleeper.h"

namespace testing_support {

class VirtualClock final : public platform::Sleeper {
 public:
  void SleepMs(int milliseconds) override { sleeps.push_back(milliseconds); }
  long long TotalMs() const { return std::accumulate(sleeps.begin(), sleeps.end(), 0LL); }
  std::vector<int> sleeps;
};

}  // namespace testing_support
