#include <sys/prctl.h>

#include <cerrno>
#include <ctime>

#include "platform/sleeper.h"

namespace platform {

// The kernel may stretch a sleep by the thread's timer slack (50 us by
// default), which adds up over the thousands of short sleeps of a transfer.
SystemSleeper::SystemSleeper() { prctl(PR_SET_TIMERSLACK, 1UL, 0UL, 0UL, 0UL); }
SystemSleeper::~SystemSleeper() = default;

void SystemSleeper::SleepMs(int milliseconds) {
  if (milliseconds <= 0) return;
  timespec left{milliseconds / 1000, static_cast<long>(milliseconds % 1000) * 1000000L};
  while (nanosleep(&left, &left) != 0 && errno == EINTR) {
  }
}

}  // namespace platform
