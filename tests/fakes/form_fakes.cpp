/*
 * Splits a time point into UTC calendar fields and prints them in fixed formats, so expected texts
 * don't depend on the machine's zone or locale.
 */
#include "tests/fakes/form_fakes.h"

#include <cstdio>

namespace box_update_test {

box_update::LocalDateTime FixedTimeFormat::ToLocal(std::chrono::system_clock::time_point time) const {
  using namespace std::chrono;
  // Rounding down keeps times before 1970 right: one second before the epoch gives 1969-12-31 and
  // 23:59:59, not a negative time of day.
  const auto day = floor<days>(time);
  const year_month_day date{day};
  const hh_mm_ss clock{floor<seconds>(time - day)};
  return {int(date.year()),           int(unsigned(date.month())),  int(unsigned(date.day())),
          int(clock.hours().count()), int(clock.minutes().count()), int(clock.seconds().count())};
}

std::string FixedTimeFormat::ShortDate(const box_update::LocalDateTime& time) const {
  char text[32];
  std::snprintf(text, sizeof text, "%04d-%02d-%02d", time.year, time.month, time.day);
  return text;
}

std::string FixedTimeFormat::LongTime(const box_update::LocalDateTime& time) const {
  char text[32];
  std::snprintf(text, sizeof text, "%02d:%02d:%02d", time.hour, time.minute, time.second);
  return text;
}

}  // namespace box_update_test
