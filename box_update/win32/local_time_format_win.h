// The user's short date and long time formats of the Windows locale settings.
#pragma once

#include "box_update/portable/system_local_time_format.h"

namespace box_update::win32 {

class WindowsLocalTimeFormat final : public LocalTimeFormat {
 public:
  LocalDateTime ToLocal(std::chrono::system_clock::time_point time) const override;
  std::string ShortDate(const LocalDateTime& time) const override;
  std::string LongTime(const LocalDateTime& time) const override;

 private:
  SystemLocalTimeFormat clock_;  // the conversion to local time is the C library's
};

}  // namespace box_update::win32
