// One USB HID gadget in configfs: the control box's bootloader as the kernel's
// gadget side sees it (vendor 0483, one interface with a 64-byte input and a
// 64-byte output report). Binding it to a device controller puts the box on
// the bus; unbinding it is a disconnect. Linux only; needs root and the
// libcomposite and usb_f_hid modules.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>

#include "contracts/bootloaders.h"

namespace gbox {

struct GadgetIdentity {
  std::uint16_t vid = contracts::kVendorId;
  std::uint16_t pid = contracts::kProductIdA;
  std::string product;
  std::string manufacturer = "Control box";
  std::string serial;
};

class ConfigfsGadget {
 public:
  // Makes the gadget `name` under configfs; nullptr with `error` on failure.
  static std::unique_ptr<ConfigfsGadget> Create(const std::string& name, const GadgetIdentity& identity,
                                                std::string& error);
  // Unbinds and removes everything it made.
  ~ConfigfsGadget();
  ConfigfsGadget(const ConfigfsGadget&) = delete;
  ConfigfsGadget& operator=(const ConfigfsGadget&) = delete;

  bool Bind(const std::string& udc, std::string& error);
  bool Unbind(std::string& error);
  bool bound() const { return bound_; }
  // The gadget side's report node, /dev/hidgN.
  const std::string& node() const { return node_; }

 private:
  explicit ConfigfsGadget(std::filesystem::path root) : root_(std::move(root)) {}
  bool Build(const GadgetIdentity& identity, std::string& error);

  std::filesystem::path root_;
  std::string node_;
  bool bound_ = false;
};

// Where configfs keeps gadgets.
inline const std::filesystem::path kGadgetRoot = "/sys/kernel/config/usb_gadget";

}  // namespace gbox
