// The virtual control box as USB HID gadgets: each device of the box is a
// configfs gadget on its own device controller, and its /dev/hidgN node is
// answered by the virtual box's bootloader. Arrivals bind the gadget, removals
// and restarts unbind it, so the host side meets a real enumeration, a real
// disconnect and a device that re-enumerates. Linux only; single-threaded.
#pragma once

#include <chrono>
#include <deque>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "virtual_box/gadget_box/configfs_gadget.h"
#include "virtual_box/gadget_box/gadget_options.h"
#include "virtual_box/virtual_box.h"

namespace gbox {

class GadgetBox {
 public:
  // Makes one unbound gadget per device; nullptr with `error` on failure.
  static std::unique_ptr<GadgetBox> Create(const GadgetOptions& options, std::string& error);
  GadgetBox(const GadgetBox&) = delete;
  GadgetBox& operator=(const GadgetBox&) = delete;
  ~GadgetBox();

  // Puts every device on the bus.
  void PowerOn();
  // Moves reports between the gadget nodes and the bootloaders, runs the
  // box's clock, and waits at most `wait` for a node to have something.
  void Step(std::chrono::milliseconds wait);
  // Ends transfers still under way and returns every transfer's result.
  std::vector<vbox::TransferResult> Finish();
  // The first error met on the bus, empty when none.
  const std::string& error() const { return error_; }

 private:
  struct Slot {
    std::unique_ptr<ConfigfsGadget> gadget;
    std::uint32_t id = 0;                   // the virtual box's id of the present device, 0 when away
    int fd = -1;                            // the gadget node, once it can be opened
    std::deque<vbox::ReportBytes> replies;  // for the host, in order
    std::optional<vbox::Clock::time_point> bounce_at;
    vbox::Clock::time_point read_not_before{};  // pacing: the next report waits
  };

  explicit GadgetBox(const GadgetOptions& options);
  void OnPresence(const std::string& line);
  void Arrive(std::size_t index);
  void Leave(Slot& slot);
  void CloseNode(Slot& slot);
  bool BounceDue() const;
  void Serve(Slot& slot, short events, vbox::Clock::time_point now);
  void TakeReport(Slot& slot, const vbox::ReportBytes& report, vbox::Clock::time_point now);
  void Fail(const std::string& message);

  const GadgetOptions& options_;
  vbox::VirtualBox box_;
  std::vector<Slot> slots_;
  std::vector<std::string> changes_;  // presence lines not yet carried to the bus
  bool bounced_ = false;
  bool bounced_when_ = false;
  std::string error_;
};

}  // namespace gbox
