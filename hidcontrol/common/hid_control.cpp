/*
 * Scan writes matching devices into the caller's table as records that carry their paths; Read and
 * Write take the path back out of a record, get its channel from the cache and move one framed
 * report. No record holds a handle, so a copied record works as well. One mutex guards the cache
 * and the scan problem across all calls.
 */
#include "hidcontrol/common/hid_control.h"

#include <span>
#include <vector>

#include "hidcontrol/common/report_framing.h"

namespace hidcontrol {

// channels_ keeps a reference to *system_, so system_ must stay declared before it: built first,
// destroyed last.
HidControl::HidControl(std::unique_ptr<HidSystem> system, const RecordRules& rules)
    : system_(std::move(system)), rules_(rules), channels_(*system_) {}

bool HidControl::Offers(const std::string& path, std::uint16_t vid, std::uint16_t pid) {
  // A path that could not be opened again from the record is not offered.
  if (!rules_.opens(path) || path.size() > kMaxPath) return false;
  const std::optional<DeviceIds> ids = system_->Ids(path);
  return ids && ids->vid == vid && ids->pid == pid;
}

void HidControl::Scan(HidControlRecord* table, std::uint8_t* count, std::uint16_t vid, std::uint16_t pid) {
  if (count == nullptr) return;
  *count = 0;
  if (table == nullptr) return;
  std::lock_guard<std::mutex> lock(mutex_);
  const std::vector<std::string> present = system_->InterfacePaths();
  std::size_t found = 0;
  scan_problem_.clear();
  for (const std::string& path : present) {
    if (found == hid::kTableSize) break;
    if (!Offers(path, vid, pid)) continue;
    // A device nothing could reach stays out of the table; the reason is kept
    // so that a user is told what to mend instead of seeing no device.
    if (std::optional<std::string> denied = system_->Denied(path)) {
      // With several denied devices the last stated reason wins; one denied without a reason is
      // still left out.
      if (!denied->empty()) scan_problem_ = std::move(*denied);
      continue;
    }
    // A slot counts only once it is packed, so the records stay gapless from table[0].
    if (PackDevicePath(table[found], rules_.mark, path, system_->Product(path))) ++found;
  }
  *count = static_cast<std::uint8_t>(found);
  // Takes every present path, not just the matches, so a scan for other ids leaves the open
  // channels of connected devices alone.
  channels_.KeepOnly(present);
}

std::string HidControl::ScanProblem() {
  std::lock_guard<std::mutex> lock(mutex_);
  return scan_problem_;
}

DeviceChannel* HidControl::ChannelOf(const HidControlRecord& record, std::string& path) {
  std::optional<std::string> named = DevicePathOf(record, rules_.mark);
  // The path comes from the caller's memory, so it must pass the same rule as in Offers before it
  // is opened.
  if (!named || !rules_.opens(*named)) return nullptr;
  path = std::move(*named);
  return channels_.Get(path);
}

void HidControl::AfterFailure(const std::string& path, IoResult result) {
  // Any other result, such as a read that found nothing waiting, keeps the channel open.
  if (result == IoResult::kStuck) {
    channels_.Abandon(path);
  } else if (result == IoResult::kFailed) {
    channels_.Forget(path);
  }
}

std::uint8_t HidControl::Read(const HidControlRecord* record, std::uint8_t* report) {
  if (record == nullptr || report == nullptr) return 0;
  // Held through the whole transfer, since another call could otherwise close this channel while
  // it is in use.
  std::lock_guard<std::mutex> lock(mutex_);
  std::string path;
  DeviceChannel* channel = ChannelOf(*record, path);
  if (channel == nullptr) return 0;
  std::vector<std::uint8_t> framed(InputBufferSize(channel->Lengths()), 0);
  std::size_t got = 0;
  const IoResult result = channel->Read(framed, kReadWaitMs, got);
  if (result != IoResult::kDone) {
    AfterFailure(path, result);
    return 0;
  }
  return UnframeInputReport(framed, got, ReportSpan(report, hid::kReportSize)) ? 1 : 0;
}

std::uint8_t HidControl::Write(const HidControlRecord* record, const std::uint8_t* report) {
  if (record == nullptr || report == nullptr) return 0;
  std::lock_guard<std::mutex> lock(mutex_);
  std::string path;
  DeviceChannel* channel = ChannelOf(*record, path);
  if (channel == nullptr) return 0;
  // Framed to the lengths the device's channel reports; when that is not possible, nothing is sent
  // and the channel stays open.
  const auto framed = FrameOutputReport(ConstReportSpan(report, hid::kReportSize), channel->Lengths());
  if (!framed) return 0;
  const IoResult result = channel->Write(*framed, kWriteWaitMs);
  if (result == IoResult::kDone) return 1;
  // A write that timed out leaves the device in doubt: start afresh.
  AfterFailure(path, result == IoResult::kNothing ? IoResult::kFailed : result);
  return 0;
}

}  // namespace hidcontrol
