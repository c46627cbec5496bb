// The device-change source port: how the system's notifications reach the
// USB monitor (a hidden window on Windows, udev on Linux).
#pragma once

#include <cstdint>
#include <span>
#include <string>

namespace box_update {

// What the window learns of a USB device: "DeviceDesc" of the device, and
// "DeviceDesc" and "FriendlyName" of its storage, each empty where unknown.
struct UsbNames {
  std::string UsbDesc;
  std::string StorDesc;
  std::string StorName;
};

// What a source delivers to: the USB monitor (TUsbClass). Both calls run on
// the window's thread and return when the notification has been handled.
class DeviceChangeSink {
 public:
  virtual ~DeviceChangeSink() = default;
  // One notification as Windows sends it: the message's event code and the
  // record's bytes (device_notification.h). The monitor reads the device's
  // texts from the registry.
  virtual void DoDeviceChange(std::uint32_t event_code, std::span<const std::uint8_t> record) = 0;
  // A USB device arrived or left, described by a source that knows the device
  // itself (Linux): the texts are handed on as they are, with no lookup.
  virtual void UsbDeviceChanged(bool arrival, const UsbNames& names) = 0;
};

// How notifications reach the monitor. The program's window creates the
// monitor and then calls Attach once; from then on the source delivers every
// device-change notification to that monitor on the window's thread (e.g. from
// a hidden window's procedure, or from a socket notifier of the event loop),
// until the source is destroyed. Attach does not block; a failed registration
// goes unnoticed, as the monitor then simply never hears of a device.
// The window logic owns the monitor it attaches, so the source must stop delivering (be
// destroyed) before the form is.
class DeviceChangeSource {
 public:
  virtual ~DeviceChangeSource() = default;
  virtual void Attach(DeviceChangeSink& monitor) = 0;
};

}  // namespace box_update
