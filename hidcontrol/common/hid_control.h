// The three functions of our HID libraries for real devices as portable
// decisions over the HidSystem port: which devices go into the table, what a
// record holds, how a report is framed, how long a transfer may wait and
// what a failure does to the open handle. Each backend exports them with C
// linkage over its own HidSystem and RecordRules.
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>

#include "hidaccess/hidcontrol_abi.h"
#include "hidcontrol/common/channel_cache.h"
#include "hidcontrol/common/hid_system.h"
#include "hidcontrol/common/record_rules.h"

namespace hidcontrol {

// The callers count passes, so a read with nothing waiting ends this soon.
inline constexpr unsigned kReadWaitMs = 2;
// A full-speed device takes a report within a millisecond or two; one that
// takes none for this long is treated as gone.
inline constexpr unsigned kWriteWaitMs = 500;

class HidControl {
 public:
  HidControl(std::unique_ptr<HidSystem> system, const RecordRules& rules);

  // The C contract: null pointers are answered with nothing (0, count 0).
  void Scan(HidControlRecord* table, std::uint8_t* count, std::uint16_t vid, std::uint16_t pid);
  std::uint8_t Read(const HidControlRecord* record, std::uint8_t* report);
  std::uint8_t Write(const HidControlRecord* record, const std::uint8_t* report);
  // Why the last scan left out a matching device this user may not open;
  // empty when nothing stood in the way.
  std::string ScanProblem();

  std::size_t OpenCount() const { return channels_.OpenCount(); }

 private:
  // Whether a scan offers `path` as a record.
  bool Offers(const std::string& path, std::uint16_t vid, std::uint16_t pid);
  // The channel of the device a record names; null for a record of no
  // device of ours. Called with mutex_ held.
  DeviceChannel* ChannelOf(const HidControlRecord& record, std::string& path);
  void AfterFailure(const std::string& path, IoResult result);

  std::unique_ptr<HidSystem> system_;
  RecordRules rules_;
  std::mutex mutex_;
  ChannelCache channels_;
  std::string scan_problem_;
};

}  // namespace hidcontrol
