// The local-time port on the C library, for every platform.
#pragma once

#include "box_update/ports/local_time_format.h"

namespace box_update {

// The machine's time zone and the C library's LC_TIME locale (the program
// selects the user's locale with std::setlocale(LC_TIME, "") at start).
class SystemLocalTimeFormat final : public LocalTimeFormat {
 public:
  LocalDateTime ToLocal(std::chrono::system_clock::time_point time) const override;
  std::string ShortDate(const LocalDateTime& time) const override;
  std::string LongTime(const LocalDateTime& time) const override;
};

}  // namespace box_update
