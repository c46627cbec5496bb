// The virtual control box: one or more emulated bootloaders on a virtual bus,
// answering the requests of the HID library. Portable; the server that feeds
// it from the socket lives in box_server_*.cpp. Not thread-safe by itself.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "contracts/bootloaders.h"
#include "contracts/presence_line.h"
#include "contracts/virtual_box_wire.h"
#include "virtual_box/behaviour.h"
#include "virtual_box/bootloader.h"

namespace vbox {

using Clock = std::chrono::steady_clock;

struct DeviceSpec {
  std::uint16_t pid = contracts::kProductIdA;
  std::string product = "F HID Bootloader";
};

struct TransferResult {
  std::size_t device = 0;  // index in the box's device list
  std::uint16_t pid = 0;
  std::size_t bytes = 0;
  bool complete = false;                 // reached the expected size
  std::optional<bool> matches;           // nullopt without an expected image
  std::chrono::microseconds duration{};  // first to last image report
};

// "match", "mismatch", "incomplete" or "unchecked".
std::string Verdict(const TransferResult& result);
// One line: image device=0 pid=572A bytes=3072 result=match duration_us=1234
std::string Describe(const TransferResult& result);

class VirtualBox {
 public:
  VirtualBox(std::vector<DeviceSpec> devices, Behaviour behaviour);
  // The bootloaders keep a reference to the behaviour: the box stays in place.
  VirtualBox(const VirtualBox&) = delete;
  VirtualBox& operator=(const VirtualBox&) = delete;

  // Puts every device on the bus (after the callbacks are set, so that they
  // see the first arrivals).
  void PowerOn();

  struct Answer {
    std::vector<std::uint8_t> bytes;
    Clock::time_point not_before;  // pacing: send the answer no earlier
  };
  // One whole request (operation byte and body). Unknown requests get no answer.
  std::optional<Answer> Handle(const std::vector<std::uint8_t>& request, Clock::time_point now);
  // Takes finished devices off the bus and brings them back when their time is up.
  void Tick(Clock::time_point now);
  // The earliest time Tick has something to do.
  std::optional<Clock::time_point> NextEvent() const;
  // Ends transfers still under way, so that they appear among the results.
  void Finish();
  // The device leaves the bus now, as if unplugged, and comes back after the
  // restart time with a fresh bootloader; what it had received is lost.
  void Replug(std::size_t device, Clock::time_point now);

  const std::vector<TransferResult>& results() const { return results_; }
  std::uint32_t presence_changes() const { return presence_changes_; }
  std::size_t present_count() const;
  // A device that finished an image has yet to leave the bus.
  bool Leaving() const;
  // Image bytes received so far in the transfer under way on the bus (the
  // most of any device); for measuring how far behind a reader of progress is.
  std::size_t ImageBytesNow() const;
  // Command reports each device received, over all its appearances.
  const std::vector<ReportBytes>& commands(std::size_t device) const;

  // Called with each arrival and removal as a presence line (contracts/presence_line.h).
  std::function<void(const std::string&)> on_presence;
  // Called with each result as it is recorded.
  std::function<void(const TransferResult&)> on_result;

 private:
  struct Slot {
    DeviceSpec device;
    bool present = false;
    bool gone_for_good = false;
    bool bounced = false;
    bool keep_id = false;  // the next appearance is at the same place
    std::uint32_t id = 0;
    std::unique_ptr<Bootloader> loader;
    std::optional<Clock::time_point> leave_at;
    std::optional<Clock::time_point> back_at;
    std::optional<Clock::time_point> first_data, last_data;
    std::vector<ReportBytes> commands;
  };

  std::vector<std::uint8_t> Scan(std::uint16_t vid, std::uint16_t pid) const;
  std::vector<std::uint8_t> Read(std::uint32_t id);
  Answer Write(std::uint32_t id, const ReportBytes& report, Clock::time_point now);
  Slot* Find(std::uint32_t id);
  void Arrive(Slot& slot);
  void Leave(Slot& slot);
  bool BounceDue(const Slot& slot) const;
  void Record(std::size_t index, bool complete);

  std::vector<Slot> slots_;
  Behaviour behaviour_;
  std::vector<TransferResult> results_;
  std::uint32_t next_id_ = 1;
  std::uint32_t presence_changes_ = 0;
  std::optional<Clock::time_point> last_paced_;
};

}  // namespace vbox
