/*
 * Reads the standard library's steady clock, which never runs backwards.
 */
#include "box_update/portable/steady_clock.h"

namespace box_update {

std::chrono::steady_clock::time_point StdSteadyClock::Now() const {
  return std::chrono::steady_clock::now();
}

}  // namespace box_update
