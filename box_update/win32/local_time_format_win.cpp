/*
 * Writes dates and times the way the user's Windows settings ask for. ShortDate and LongTime pass
 * the fields to Windows as a SYSTEMTIME and convert the wide result; if Windows refuses, the
 * portable clock_ formats the same value instead.
 */
#include "box_update/win32/local_time_format_win.h"

#include <windows.h>

#include <array>

#include "box_update/win32/wide_text_win.h"

namespace box_update::win32 {
namespace {

// The weekday and milliseconds stay 0; Windows works out the weekday from the date itself.
SYSTEMTIME ToSystemTime(const LocalDateTime& time) {
  SYSTEMTIME system{};
  system.wYear = static_cast<WORD>(time.year);
  system.wMonth = static_cast<WORD>(time.month);
  system.wDay = static_cast<WORD>(time.day);
  system.wHour = static_cast<WORD>(time.hour);
  system.wMinute = static_cast<WORD>(time.minute);
  system.wSecond = static_cast<WORD>(time.second);
  return system;
}

}  // namespace

LocalDateTime WindowsLocalTimeFormat::ToLocal(std::chrono::system_clock::time_point time) const {
  return clock_.ToLocal(time);
}

std::string WindowsLocalTimeFormat::ShortDate(const LocalDateTime& time) const {
  const SYSTEMTIME system = ToSystemTime(time);
  // Wide, so that a month's or a separator's letters outside the ANSI code
  // page reach the window whole (its texts are UTF-8).
  std::array<wchar_t, 128> text{};
  // The length is 0 on failure, which covers an invalid date as well as a text that does not fit
  // the 128 characters with its terminator.
  const int length = GetDateFormatW(LOCALE_USER_DEFAULT, DATE_SHORTDATE, &system, nullptr, text.data(),
                                    static_cast<int>(text.size()));
  return length > 0 ? Narrow(text.data()) : clock_.ShortDate(time);
}

std::string WindowsLocalTimeFormat::LongTime(const LocalDateTime& time) const {
  const SYSTEMTIME system = ToSystemTime(time);
  std::array<wchar_t, 128> text{};
  // Flags of 0 keep the seconds and the user's own time pattern.
  const int length =
      GetTimeFormatW(LOCALE_USER_DEFAULT, 0, &system, nullptr, text.data(), static_cast<int>(text.size()));
  return length > 0 ? Narrow(text.data()) : clock_.LongTime(time);
}

}  // namespace box_update::win32
