/*
 * Converts a time point to local calendar fields, and such fields to text through strftime, whose
 * %x and %X follow the current LC_TIME locale.
 */
#include "box_update/portable/system_local_time_format.h"

#include <array>
#include <ctime>
#include <stdexcept>

namespace box_update {
namespace {

std::tm ToTm(const LocalDateTime& time) {
  std::tm tm{};
  // The C structure counts years from 1900 and months from 0, so March 2024 becomes 124 and 2;
  // ToLocal makes the opposite shift.
  tm.tm_year = time.year - 1900;
  tm.tm_mon = time.month - 1;
  tm.tm_mday = time.day;
  tm.tm_hour = time.hour;
  tm.tm_min = time.minute;
  tm.tm_sec = time.second;
  // A negative value says that it is not known whether daylight saving time applies.
  tm.tm_isdst = -1;
  return tm;
}

std::string Format(const LocalDateTime& time, const char* format) {
  const std::tm tm = ToTm(time);
  std::array<char, 128> text{};
  // Returns 0 when the text and its terminator do not fit the buffer, which then gives an empty
  // string.
  const std::size_t length = std::strftime(text.data(), text.size(), format, &tm);
  return std::string(text.data(), length);
}

}  // namespace

LocalDateTime SystemLocalTimeFormat::ToLocal(std::chrono::system_clock::time_point time) const {
  const std::time_t seconds = std::chrono::system_clock::to_time_t(time);
  // The program's one thread is the only caller, so the shared buffer of
  // std::localtime is safe here.
  const std::tm* local = std::localtime(&seconds);
  if (local == nullptr) throw std::runtime_error("File time out of range");
  return {local->tm_year + 1900, local->tm_mon + 1, local->tm_mday,
          local->tm_hour,        local->tm_min,     local->tm_sec};
}

std::string SystemLocalTimeFormat::ShortDate(const LocalDateTime& time) const { return Format(time, "%x"); }

std::string SystemLocalTimeFormat::LongTime(const LocalDateTime& time) const { return Format(time, "%X"); }

}  // namespace box_update
