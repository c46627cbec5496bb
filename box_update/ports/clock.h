// The clock the window's logic measures elapsed time with (how long a
// transfer has run, how long it has yet to go): a steady one, which never goes
// back when the wall clock is set, behind a port so that tests can move time
// by hand. SystemSteadyClock (portable/system_steady_clock.h) is
// the real thing.
//
// Blocking: none. Failures: none.
#pragma once

#include <chrono>

namespace box_update {

class Clock {
 public:
  virtual ~Clock() = default;
  virtual std::chrono::steady_clock::time_point Now() const = 0;
};

}  // namespace box_update
