// Local time and the user's date and time formats, kept behind a port so that
// file dates can be checked without depending on the machine's time zone or
// locale.
//
// Blocking: none. Failures: ToLocal throws std::runtime_error for a time the
// system cannot convert.
#pragma once

#include <chrono>
#include <string>

namespace box_update {

struct LocalDateTime {
  int year = 1980;
  int month = 1;  // 1..12
  int day = 1;    // 1..31
  int hour = 0;
  int minute = 0;
  int second = 0;
};

class LocalTimeFormat {
 public:
  virtual ~LocalTimeFormat() = default;
  virtual LocalDateTime ToLocal(std::chrono::system_clock::time_point time) const = 0;
  // The locale's short date, e.g. "16.12.2026".
  virtual std::string ShortDate(const LocalDateTime& time) const = 0;
  // The locale's long time, e.g. "14:03:08".
  virtual std::string LongTime(const LocalDateTime& time) const = 0;
};

}  // namespace box_update
