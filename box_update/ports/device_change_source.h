// The device-change source port: how the system's notifications reach the
// USB monitor (a hidden window on Windows, udev on Linux).
#pragma once

#include <cstdint>
#include <span>
#include <string_view>

namespace box_update {

// What a source delivers to: the USB monitor (TUsbClass). Both calls run on
// the window's thread and return when the notification has been handled.
class DeviceChangeSink {
 public:
  virtual ~DeviceChangeSink() = default;
  // One notification: the message's event code and the record's bytes
  // (device_notification.h).
  virtual void DoDeviceChange(std::uint32_t event_code, std::span<const std::uint8_t> record) = 0;
  // A device interface arrived or left, for sources that only know its name.
  virtual void InterfaceChanged(bool arrival, std::string_view interface_name) = 0;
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
