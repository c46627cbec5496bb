/*
 * Keeps a list of emulated devices, each with its own bootloader, and moves them on and off a
 * simulated bus as requests and time pass. Handle decodes a request and passes it to Scan, Read or
 * Write. Write never waits: it stores deadlines in the slot, and Tick acts on them when the owner
 * calls it with the current time. Presence changes go through Arrive and Leave and results through
 * Record, which also run the callbacks on the caller's thread.
 */
#include "virtual_box/virtual_box.h"

#include <algorithm>
#include <cstdio>

namespace vbox {
namespace {

std::string Hex(std::uint16_t value) {
  char text[8];
  std::snprintf(text, sizeof text, "%X", static_cast<unsigned>(value));
  return text;
}

}  // namespace

// The order matters: without an expected image the verdict is "unchecked" even for a broken-off
// transfer, and an incomplete one is never called a mismatch.
std::string Verdict(const TransferResult& result) {
  if (!result.matches) return "unchecked";
  if (!result.complete) return "incomplete";
  return *result.matches ? "match" : "mismatch";
}

std::string Describe(const TransferResult& result) {
  return "image device=" + std::to_string(result.device) + " pid=" + Hex(result.pid) +
         " bytes=" + std::to_string(result.bytes) + " result=" + Verdict(result) +
         " duration_us=" + std::to_string(result.duration.count());
}

// Slots are added here and nowhere else, so slot indices and the pointers from Find stay valid for
// the life of the box. A slot has no loader until its first Arrive.
VirtualBox::VirtualBox(std::vector<DeviceSpec> devices, Behaviour behaviour)
    : behaviour_(std::move(behaviour)) {
  for (auto& device : devices) {
    slots_.push_back(Slot{});
    slots_.back().device = std::move(device);
  }
}

void VirtualBox::PowerOn() {
  for (auto& slot : slots_) {
    // Skips devices that are present, due back or gone for good, so a repeated call does not
    // disturb them.
    if (!slot.present && !slot.back_at && !slot.gone_for_good) Arrive(slot);
  }
}

std::optional<VirtualBox::Answer> VirtualBox::Handle(const std::vector<std::uint8_t>& request,
                                                     Clock::time_point now) {
  if (request.empty()) return std::nullopt;
  const auto body = RequestBodySize(request[0]);
  // The length must fit exactly; a request too short or too long is dropped before any field is
  // read.
  if (!body || request.size() != 1 + *body) return std::nullopt;
  const std::uint8_t* in = request.data() + 1;
  switch (static_cast<Op>(request[0])) {
    case Op::Scan:
      return Answer{Scan(GetU16(in), GetU16(in + 2)), now};
    case Op::Read:
      return Answer{Read(GetU32(in)), now};
    case Op::Write: {
      ReportBytes report;
      // The report follows the 4-byte device id.
      std::copy_n(in + 4, report.size(), report.begin());
      return Write(GetU32(in), report, now);
    }
    case Op::Presence: {
      std::vector<std::uint8_t> out{static_cast<std::uint8_t>(Op::Presence)};
      PutU32(out, presence_changes_);
      out.push_back(static_cast<std::uint8_t>(present_count()));
      return Answer{out, now};
    }
  }
  return std::nullopt;
}

std::vector<std::uint8_t> VirtualBox::Scan(std::uint16_t vid, std::uint16_t pid) const {
  std::vector<const Slot*> found;
  for (const auto& slot : slots_) {
    if (slot.present && vid == contracts::kVendorId && slot.device.pid == pid &&
        found.size() < hid::kTableSize) {
      found.push_back(&slot);
    }
  }
  std::vector<std::uint8_t> out{static_cast<std::uint8_t>(Op::Scan), static_cast<std::uint8_t>(found.size())};
  for (const Slot* slot : found) {
    PutU32(out, slot->id);
    // The length goes out as one byte, so a 300-character name is cut to 255.
    const std::size_t length = std::min<std::size_t>(slot->device.product.size(), 255);
    out.push_back(static_cast<std::uint8_t>(length));
    out.insert(out.end(), slot->device.product.begin(),
               slot->device.product.begin() + static_cast<std::ptrdiff_t>(length));
  }
  return out;
}

std::vector<std::uint8_t> VirtualBox::Read(std::uint32_t id) {
  // The answer has the same size in every case; byte 1 stays 0 both for an unknown id and when no
  // reply is waiting.
  std::vector<std::uint8_t> out(2 + hid::kReportSize, 0);
  out[0] = static_cast<std::uint8_t>(Op::Read);
  Slot* slot = Find(id);
  if (slot == nullptr) return out;
  const auto reply = slot->loader->TakeReply();
  if (!reply) return out;
  out[1] = 1;
  std::copy(reply->begin(), reply->end(), out.begin() + 2);
  return out;
}

VirtualBox::Answer VirtualBox::Write(std::uint32_t id, const ReportBytes& report, Clock::time_point now) {
  Answer answer{{static_cast<std::uint8_t>(Op::Write), 0}, now};
  Slot* slot = Find(id);
  if (slot == nullptr) return answer;
  const auto outcome = slot->loader->Receive(report);
  if (outcome == Bootloader::Outcome::Refused) return answer;
  answer.bytes[1] = 1;
  if (behaviour_.pace_ms > 0) {
    // Each accepted report is due pace_ms after the previous one, but never in the past. With a
    // pace of 10 ms and the last at 95, a report at 100 is answered at 105 and one at 101 at 115;
    // after a long pause the answer is due at once.
    const auto slot_time = last_paced_ ? *last_paced_ + std::chrono::milliseconds(behaviour_.pace_ms) : now;
    answer.not_before = std::max(now, slot_time);
    last_paced_ = answer.not_before;
  }
  const auto index = static_cast<std::size_t>(slot - slots_.data());
  // Asked after Receive, so the report that starts the image already counts as data. The times are
  // those of the paced answers, so the duration includes the pacing.
  if (slot->loader->ImageStarted()) {
    if (!slot->first_data) slot->first_data = answer.not_before;
    slot->last_data = answer.not_before;
  } else {
    slot->commands.push_back(report);
  }
  if (outcome == Bootloader::Outcome::Completed) {
    Record(index, true);
    // The device stays present and can still be read until a Tick reaches this time.
    slot->leave_at = now + std::chrono::milliseconds(behaviour_.leave_ms);
  } else if (outcome == Bootloader::Outcome::Vanished) {
    Record(index, false);
    Leave(*slot);
    // No back_at is set, and the flag also keeps PowerOn from bringing the device back.
    slot->gone_for_good = true;
  } else if (BounceDue(*slot)) {
    Record(index, false);
    Leave(*slot);
    slot->bounced = true;
    // Arrive will reuse the id, so a client that holds it can go on using it after the bounce.
    slot->keep_id = true;
    slot->back_at = now + std::chrono::milliseconds(behaviour_.bounce_ms);
  }
  return answer;
}

void VirtualBox::Tick(Clock::time_point now) {
  for (auto& slot : slots_) {
    if (slot.leave_at && *slot.leave_at <= now) {
      Leave(slot);
      // Counted from the planned departure, not from now, so a late Tick does not lengthen the
      // absence. With leave_at 100, a restart time of 50 and a Tick at 160, back_at is 150 and the
      // device returns in this same pass.
      slot.back_at = *slot.leave_at + std::chrono::milliseconds(behaviour_.restart_ms);
      slot.leave_at.reset();
    }
    if (slot.back_at && *slot.back_at <= now) Arrive(slot);
  }
}

std::optional<Clock::time_point> VirtualBox::NextEvent() const {
  std::optional<Clock::time_point> next;
  for (const auto& slot : slots_) {
    for (const auto& at : {slot.leave_at, slot.back_at}) {
      if (at && (!next || *at < *next)) next = at;
    }
  }
  return next;
}

void VirtualBox::Finish() {
  for (std::size_t i = 0; i < slots_.size(); ++i) {
    // Finished images are left out because Write has already recorded them.
    if (slots_[i].present && slots_[i].loader->ImageStarted() && !slots_[i].loader->Finished()) {
      Record(i, false);
      // A new loader has no image under way, so a second Finish does not record the same transfer
      // again.
      slots_[i].loader = std::make_unique<Bootloader>(behaviour_, slots_[i].id);
      slots_[i].first_data.reset();
    }
  }
}

void VirtualBox::Replug(std::size_t device, Clock::time_point now) {
  Slot& slot = slots_.at(device);
  if (!slot.present) return;
  Leave(slot);
  // Otherwise a pending departure would make Tick remove the absent device a second time.
  slot.leave_at.reset();
  slot.back_at = now + std::chrono::milliseconds(behaviour_.restart_ms);
}

std::size_t VirtualBox::present_count() const {
  return static_cast<std::size_t>(
      std::count_if(slots_.begin(), slots_.end(), [](const Slot& s) { return s.present; }));
}

bool VirtualBox::Leaving() const {
  return std::any_of(slots_.begin(), slots_.end(), [](const Slot& s) { return s.leave_at.has_value(); });
}

std::size_t VirtualBox::ImageBytesNow() const {
  std::size_t most = 0;
  for (const auto& slot : slots_) {
    // Before the first arrival the loader is null, and after a departure it still holds the old
    // image; the presence test excludes both.
    if (slot.present) most = std::max(most, slot.loader->image().size());
  }
  return most;
}

const std::vector<ReportBytes>& VirtualBox::commands(std::size_t device) const {
  return slots_.at(device).commands;
}

VirtualBox::Slot* VirtualBox::Find(std::uint32_t id) {
  for (auto& slot : slots_) {
    if (slot.present && slot.id == id) return &slot;
  }
  return nullptr;
}

bool VirtualBox::BounceDue(const Slot& slot) const {
  const auto& after = behaviour_.bounce_after_blocks;
  // Once per device: bounced is never cleared. With a setting of 2, it is due when the image holds
  // 2 * kBlockBytes or more.
  return after && !slot.bounced && slot.loader->image().size() >= *after * kBlockBytes;
}

void VirtualBox::Arrive(Slot& slot) {
  // A fresh id for every appearance: records from before a restart stop working,
  // as they would for a device that re-enumerates. Back from a bounce, the
  // device keeps its place, as a node's path does.
  if (!slot.keep_id) slot.id = next_id_++;
  // The kept id is good for one arrival; a later restart gets a fresh one.
  slot.keep_id = false;
  slot.present = true;
  slot.back_at.reset();
  slot.first_data.reset();
  slot.last_data.reset();
  slot.loader = std::make_unique<Bootloader>(behaviour_, slot.id);
  ++presence_changes_;
  if (on_presence)
    on_presence(contracts::PresenceLine({true, slot.id, slot.device.pid, slot.device.product}));
}

// The loader and id stay in the slot, but Find skips absent devices, so requests with the old id
// fail.
void VirtualBox::Leave(Slot& slot) {
  slot.present = false;
  ++presence_changes_;
  if (on_presence) on_presence(contracts::PresenceLine({false, slot.id, slot.device.pid, {}}));
}

// Reads the image from the slot's loader, so call it before that loader is replaced.
void VirtualBox::Record(std::size_t index, bool complete) {
  const Slot& slot = slots_[index];
  TransferResult result;
  result.device = index;
  result.pid = slot.device.pid;
  result.bytes = slot.loader->image().size();
  result.complete = complete;
  if (behaviour_.expected) result.matches = MatchesExpected(slot.loader->image(), *behaviour_.expected);
  // Without any image report the duration stays zero.
  if (slot.first_data && slot.last_data) {
    result.duration =
        std::chrono::duration_cast<std::chrono::microseconds>(*slot.last_data - *slot.first_data);
  }
  // Stored before the callback runs, so on_result already finds it in results().
  results_.push_back(result);
  if (on_result) on_result(result);
}

}  // namespace vbox
