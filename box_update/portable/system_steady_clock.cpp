/*
 * Supplies the elapsed-time port by reading the standard library's monotonic clock.
 */
#include "box_update/portable/system_steady_clock.h"

namespace box_update {

std::chrono::steady_clock::time_point SystemSteadyClock::Now() const {
  return std::chrono::steady_clock::now();
}

}  // namespace box_update
