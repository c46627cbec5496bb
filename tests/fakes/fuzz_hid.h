// A HID port fed from fuzz input: one bootloader, replies taken from a queue,
// and writes that fail by a pattern. Keeps only counts and the last report,
// so that long runs stay small.
#pragma once

#include <cstdint>
#include <deque>
#include <string>

#include "hidaccess/hid_port.h"
#include "platform/sleeper.h"

namespace fuzz {

class FuzzHid final : public hid::HidPort {
 public:
  void Scan(hid::DeviceTable& table, std::uint8_t& count, std::uint16_t vid, std::uint16_t pid) override;
  bool Read(hid::DeviceRecord& record, hid::Report& report) override;
  bool Write(hid::DeviceRecord& record, hid::Report& report) override;

  std::string product = "F HID Bootloader";
  std::deque<hid::Report> replies;
  // Write number n (from 0) fails when bit n % 8 of this pattern is set.
  std::uint8_t failing_writes = 0;
  std::size_t write_calls = 0;
  std::size_t writes = 0;
  hid::Report last_written{};
};

// Takes no time; the harnesses only need the loaders' logic.
class NoSleep final : public platform::Sleeper {
 public:
  void SleepMs(int milliseconds) override { slept_ms += milliseconds; }
  long long slept_ms = 0;
};

// Cuts `bytes` into 64-byte reports, the last one padded with zeros.
std::deque<hid::Report> ReportsFrom(const std::uint8_t* data, std::size_t size);

}  // namespace fuzz
