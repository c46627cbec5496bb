#include <cerrno>
#include <ctime>

#include "platform/sleeper.h"

namespace platform {

SystemSleeper::SystemSleeper() = default;
SystemSleeper::~SystemSleeper() = default;

void SystemSleeper::SleepMs(int milliseconds) {
  if (milliseconds <= 0) return;
  timespec left{milliseconds / 1000, static_cast<long>(milliseconds % 1000) * 1000000L};
  while (nanosleep(&left, &left) != 0 && errno == EINTR) {
  }
}

}  // namespace platform
