#include <windows.h>
#include <timeapi.h>

#include "platform/sleeper.h"

namespace platform {

// The default timer tick (15.6 ms) would stretch every 1 ms and 5 ms sleep of
// a transfer to a whole tick; the finer resolution lasts as long as the
// sleeper, which the programs keep for their whole run.
SystemSleeper::SystemSleeper() { timeBeginPeriod(1); }
SystemSleeper::~SystemSleeper() { timeEndPeriod(1); }

void SystemSleeper::SleepMs(int milliseconds) {
  if (milliseconds <= 0) return;
  Sleep(static_cast<DWORD>(milliseconds));
}

}  // namespace platform
