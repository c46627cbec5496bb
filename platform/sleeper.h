// The sleep port. Blocks the calling thread for the given time; never fails.
#pragma once

namespace platform {

class Sleeper {
 public:
  virtual ~Sleeper() = default;
  virtual void SleepMs(int milliseconds) = 0;
};

// Real sleeps, as precise as the platform allows (sleeper_posix.cpp / _win.cpp).
class SystemSleeper final : public Sleeper {
 public:
  SystemSleeper();
  ~SystemSleeper() override;
  SystemSleeper(const SystemSleeper&) = delete;
  SystemSleeper& operator=(const SystemSleeper&) = delete;
  void SleepMs(int milliseconds) override;
};

}  // namespace platform
