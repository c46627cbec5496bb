/*
 * Plays the devices of the virtual box through configfs gadgets, one slot per device and in the
 * same order. Step drives it: due replugs and the tick go to box_, the presence lines queued in
 * changes_ become binds and unbinds, and then the open nodes are polled. A host report passes
 * through Serve and TakeReport to box_.Handle, and the answers wait in slot.replies until the node
 * takes them. A failed bind or unbind does not stop a step; it is kept in error_ for the caller to
 * check.
 */
#include "virtual_box/gadget_box/gadget_box.h"

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>

#include "contracts/presence_line.h"
#include "hidaccess/record_layout.h"

namespace gbox {
namespace {

std::vector<std::uint8_t> Request(vbox::Op op, std::uint32_t id) {
  std::vector<std::uint8_t> request{static_cast<std::uint8_t>(op)};
  vbox::PutU32(request, id);
  return request;
}

}  // namespace

std::unique_ptr<GadgetBox> GadgetBox::Create(const GadgetOptions& options, std::string& error) {
  std::unique_ptr<GadgetBox> box(new GadgetBox(options));
  for (std::size_t i = 0; i < options.box.devices.size(); ++i) {
    GadgetIdentity identity;
    identity.pid = options.box.devices[i].pid;
    identity.product = options.box.devices[i].product;
    // Names count from 0 and serials from 1: the first device is control_box0 with serial CB1.
    identity.serial = "CB" + std::to_string(i + 1);
    box->slots_[i].gadget = ConfigfsGadget::Create("control_box" + std::to_string(i), identity, error);
    if (!box->slots_[i].gadget) return nullptr;
  }
  return box;
}

GadgetBox::GadgetBox(const GadgetOptions& options)
    : options_(options),
      box_(options.box.devices, options.box.behaviour),
      slots_(options.box.devices.size()) {
  // Lines are only queued here and acted on in Step once Tick has returned, so no bind or unbind
  // runs inside a call into box_. The captured pointer stays valid because the object can be
  // neither copied nor moved.
  box_.on_presence = [this](const std::string& line) { changes_.push_back(line); };
}

GadgetBox::~GadgetBox() {
  for (auto& slot : slots_) CloseNode(slot);
}

void GadgetBox::PowerOn() { box_.PowerOn(); }

void GadgetBox::Fail(const std::string& message) {
  if (error_.empty()) error_ = message;
}

// "arrive <id> <pid> <product>" or "leave <id> <pid>", in the order the box
// made them: a restart is a leave and an arrive.
void GadgetBox::OnPresence(const std::string& line) {
  const std::optional<contracts::Presence> presence = contracts::ParsePresenceLine(line);
  if (!presence) return;
  for (std::size_t i = 0; i < slots_.size(); ++i) {
    Slot& slot = slots_[i];
    // Arrivals are matched by pid to the first free slot, so devices sharing a pid fill their
    // slots in order; departures are matched by id.
    if (presence->arrival && slot.id == 0 && options_.box.devices[i].pid == presence->pid) {
      slot.id = presence->id;
      Arrive(i);
      return;
    }
    if (!presence->arrival && slot.id == presence->id) {
      Leave(slot);
      return;
    }
  }
}

void GadgetBox::Arrive(std::size_t index) {
  Slot& slot = slots_[index];
  std::string error;
  if (!slot.gadget->Bind(options_.udc_prefix + std::to_string(index), error)) return Fail(error);
  // bounced_ belongs to the whole box, not to a slot: one bind in the run gets a bounce time, and
  // the return after it does not start another.
  if (options_.bounce_after_ms && !bounced_) {
    bounced_ = true;
    slot.bounce_at = vbox::Clock::now() + std::chrono::milliseconds(*options_.bounce_after_ms);
  }
}

void GadgetBox::Leave(Slot& slot) {
  slot.id = 0;
  slot.bounce_at.reset();
  CloseNode(slot);
  std::string error;
  if (!slot.gadget->Unbind(error)) Fail(error);
}

void GadgetBox::CloseNode(Slot& slot) {
  if (slot.fd >= 0) close(slot.fd);
  slot.fd = -1;
  // Answers meant for a device that has left must not reach the one that takes the slot next.
  slot.replies.clear();
}

bool GadgetBox::BounceDue() const {
  if (options_.bounce_holds.empty()) {
    std::error_code ignored;
    return std::filesystem::exists(options_.bounce_when, ignored);
  }
  std::ifstream file(options_.bounce_when, std::ios::binary);
  // A file that cannot be opened reads as empty text, which holds no non-empty bounce_holds, so
  // the bounce keeps waiting.
  const std::string content{std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
  return content.find(options_.bounce_holds) != std::string::npos;
}

void GadgetBox::Step(std::chrono::milliseconds wait) {
  auto now = vbox::Clock::now();
  // Decided once before the loop, so all devices present are replugged in the same step although
  // the first one sets bounced_when_. With none present the flag stays false and the next step
  // checks again.
  const bool bounce_now = !options_.bounce_when.empty() && !bounced_when_ && BounceDue();
  for (std::size_t i = 0; i < slots_.size(); ++i) {
    if (slots_[i].bounce_at && *slots_[i].bounce_at <= now) box_.Replug(i, now);
    if (bounce_now && slots_[i].id != 0) {
      bounced_when_ = true;
      box_.Replug(i, now);
    }
  }
  box_.Tick(now);
  std::vector<std::string> changes;
  changes.swap(changes_);
  for (const auto& line : changes) OnPresence(line);

  std::vector<pollfd> polled;
  std::vector<Slot*> polled_slots;
  for (auto& slot : slots_) {
    // The node is made when the gadget binds; it may lag the bind a little.
    if (slot.id != 0 && slot.fd < 0)
      slot.fd = open(slot.gadget->node().c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
    if (slot.fd < 0) continue;
    // While pacing holds, the node is polled without POLLIN and the host's next report stays
    // unread. With read_not_before 10 ms ahead, steps of 2 ms pass about five times before reading
    // resumes.
    short events = now >= slot.read_not_before ? POLLIN : 0;
    // POLLOUT is asked for only with a reply queued; otherwise a writable node would end each poll
    // at once and the loop would spin.
    if (!slot.replies.empty()) events |= POLLOUT;
    polled.push_back({slot.fd, events, 0});
    polled_slots.push_back(&slot);
  }
  const int ready = poll(polled.data(), polled.size(), static_cast<int>(wait.count()));
  if (ready <= 0) return;
  // The poll may have used up the whole wait, so the box gets a fresh time for the reports.
  now = vbox::Clock::now();
  for (std::size_t i = 0; i < polled.size(); ++i) {
    if (polled[i].revents != 0) Serve(*polled_slots[i], polled[i].revents, now);
  }
}

void GadgetBox::Serve(Slot& slot, short events, vbox::Clock::time_point now) {
  if ((events & POLLIN) != 0) {
    vbox::ReportBytes report{};
    const ssize_t got = read(slot.fd, report.data(), report.size());
    if (got > 0) TakeReport(slot, report, now);
  }
  if ((events & POLLOUT) != 0 && !slot.replies.empty()) {
    const ssize_t put = write(slot.fd, slot.replies.front().data(), hid::kReportSize);
    // A reply leaves the queue only when written whole; if the node would block, it stays in front
    // for a later step.
    if (put == static_cast<ssize_t>(hid::kReportSize)) slot.replies.pop_front();
  }
}

// One output report from the host: the bootloader takes it as the virtual box
// would, and whatever it answers goes into the queue for the input endpoint.
void GadgetBox::TakeReport(Slot& slot, const vbox::ReportBytes& report, vbox::Clock::time_point now) {
  const std::uint32_t id = slot.id;
  auto request = Request(vbox::Op::Write, id);
  request.insert(request.end(), report.begin(), report.end());
  if (const auto answer = box_.Handle(request, now)) slot.read_not_before = answer->not_before;
  // One write can lead to several answers, so reads repeat until the box has none: a zero second
  // byte or an unexpected size ends the loop. The report starts after the two leading bytes.
  for (;;) {
    const auto answer = box_.Handle(Request(vbox::Op::Read, id), now);
    if (!answer || answer->bytes.size() != 2 + hid::kReportSize || answer->bytes[1] == 0) break;
    vbox::ReportBytes reply;
    std::copy(answer->bytes.begin() + 2, answer->bytes.end(), reply.begin());
    slot.replies.push_back(reply);
  }
}

std::vector<vbox::TransferResult> GadgetBox::Finish() {
  box_.Finish();
  return box_.results();
}

}  // namespace gbox
