// TUsbClass: turns the system's device-change notifications into arrival and
// removal events carrying the device's description, and volume notifications
// into drive texts.
//
// The class holds logic only. A platform adapter owns the system side: the
// hidden window on Windows hands every notification to DoDeviceChange, and
// the device's texts are looked up in the registry; the Linux sources know the
// device itself and hand its texts to UsbDeviceChanged, so no registry is
// asked there. Everything runs on the caller's thread, synchronously; the
// monitor keeps no state between notifications, so a handler may run a nested
// event loop that delivers further notifications.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "box_update/ports/device_change_source.h"
#include "box_update/ports/device_notification.h"
#include "box_update/ports/registry_port.h"
#include "box_update/ports/usb_device_keys.h"

namespace box_update {

// Arrival, UsbDesc, StorDesc, StorName.
using TUsbChangeEvent = std::function<void(bool, std::string, std::string, std::string)>;
// Arrival, Drive ("A:" to "Z:", or empty).
using TVolumeChangeEvent = std::function<void(bool, std::string)>;
// Receives the text of an error that ended the handling of one notification.
using TLookupErrorEvent = std::function<void(const std::string&)>;

// Raised inside the lookup for data it cannot use: a description value of a
// type other than string, or an instance id that is not a valid mask.
class LookupError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// One set bit n (0..25) gives the n-th drive letter and a colon; any other
// mask leaves Drive as it was.
void UnitMaskToDrive(std::uint32_t UnitMask, std::string& Drive);

class TUsbClass : public DeviceChangeSink {
 public:
  // `registry` is only read for DoDeviceChange and InterfaceChanged.
  explicit TUsbClass(RegistryPort& registry) : registry_(registry) {}
  ~TUsbClass() override = default;
  TUsbClass(const TUsbClass&) = delete;
  TUsbClass& operator=(const TUsbClass&) = delete;

  // Event slots; empty means no handler. Read afresh at each notification.
  TUsbChangeEvent OnUsbChange;
  TVolumeChangeEvent OnVolumeChange;
  // Where an error that ends a notification's handling goes; with no handler
  // it is dropped. Either way no event is raised for that notification and the
  // monitor stays usable.
  TLookupErrorEvent OnLookupError;

  // One notification: `event_code` is the message's wParam, `record` the bytes
  // of the record its lParam addresses (at least the record's own size field,
  // when the adapter knows it). Only arrival and remove-complete are handled;
  // a record too short for the fields read is ignored. Errors of the lookup
  // never leave the monitor (see OnLookupError); an event handler's own
  // exceptions pass through.
  void DoDeviceChange(std::uint32_t event_code, std::span<const std::uint8_t> record) override;
  // A device interface arrived or left, given by its interface name (what a
  // device-interface record carries from offset 28): its texts come from the
  // registry.
  void InterfaceChanged(bool arrival, std::string_view interface_name);
  // A USB device arrived or left with its texts already known.
  void UsbDeviceChanged(bool arrival, const UsbNames& names) override;
  // A volume arrived or left.
  void VolumeChanged(bool arrival, std::uint32_t unit_mask);

  // The registry lookup for one interface name. Throws LookupError on a
  // description of the wrong type or an invalid mask; every key it opens is
  // closed again, also then.
  void ReadUsbNames(const std::string& DeviceName, std::string& UsbDesc, std::string& StorDesc,
                    std::string& StorName);

 private:
  void StorageNames(const std::string& InstanceId, std::string& StorDesc, std::string& StorName);
  std::string ReadText(RegistryKey key, const std::string& name);

  RegistryPort& registry_;
};

}  // namespace box_update
