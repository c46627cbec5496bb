// A scripted HID port: devices by product id, a queue of replies, and a write
// policy. Records every call so tests can check the exact reports.
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "hidaccess/hid_port.h"

namespace testing_support {

hid::Report ReportFrom(const std::string& bytes);

class FakeHid final : public hid::HidPort {
 public:
  // Adds a device answering scans for `pid` with this product string.
  void AddDevice(std::uint16_t pid, const std::string& product);
  void QueueReply(const std::string& bytes) { replies.push_back(ReportFrom(bytes)); }
  void QueueReport(const hid::Report& report) { replies.push_back(report); }

  void Scan(hid::DeviceTable& table, std::uint8_t& count, std::uint16_t vid, std::uint16_t pid) override;
  bool Read(hid::DeviceRecord& record, hid::Report& report) override;
  bool Write(hid::DeviceRecord& record, hid::Report& report) override;
  // What the library says about the last scan's pid, from `scan_problems`.
  std::string ScanProblem() override {
    const auto found = scanned_pids.empty() ? scan_problems.end() : scan_problems.find(scanned_pids.back());
    return found == scan_problems.end() ? std::string() : found->second;
  }

  std::map<std::uint16_t, std::vector<std::string>> devices;
  std::map<std::uint16_t, std::string> scan_problems;  // by pid: a device left out, and why
  std::deque<hid::Report> replies;
  // Decides each write; by default every write succeeds. Gets the write's index.
  std::function<bool(std::size_t)> accept_write = [](std::size_t) { return true; };
  // Called after every successful write, e.g. to queue an acknowledge.
  std::function<void(const hid::Report&)> on_written;

  std::vector<std::uint16_t> scanned_pids;
  std::vector<hid::Report> written;  // successful writes, in order
  std::size_t write_calls = 0;
  std::size_t read_calls = 0;
};

}  // namespace testing_support
