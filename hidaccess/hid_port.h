// The one way portable code reaches HID devices.
#pragma once

#include <cstdint>
#include <string>

#include "hidaccess/device_record.h"

namespace hid {

// Every operation may block, but only for a bounded time (the library's own
// read time-out at most). None throws; failures are answers.
class HidPort {
 public:
  virtual ~HidPort() = default;

  // Fills table[0..count-1] with the devices matching vid/pid and sets count,
  // 0 when none matches. count never exceeds the table's 32 records.
  virtual void Scan(DeviceTable& table, std::uint8_t& count, std::uint16_t vid, std::uint16_t pid) = 0;
  // Reads one input report; false when none was read (buffer then undefined).
  virtual bool Read(DeviceRecord& record, Report& report) = 0;
  // Sends the 64 bytes as one output report; true when sent.
  virtual bool Write(DeviceRecord& record, Report& report) = 0;
  // Why the last scan left out a matching device (one this user may not
  // open), with the remedy; empty when nothing stood in the way.
  virtual std::string ScanProblem() { return {}; }
};

}  // namespace hid
