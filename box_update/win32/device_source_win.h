// Device-change notifications from the system: a hidden top-level tool window
// registered with RegisterDeviceNotificationA for USB device interfaces. Its
// window procedure hands WM_DEVICECHANGE to the attached monitor and every
// other message to DefWindowProcA.
#pragma once

#include <windows.h>

#include "box_update/ports/device_change_source.h"
#include "box_update/ports/device_notification.h"

namespace box_update::win32 {

class WindowsDeviceSource final : public DeviceChangeSource {
 public:
  WindowsDeviceSource() = default;
  ~WindowsDeviceSource() override;  // destroys the hidden window
  WindowsDeviceSource(const WindowsDeviceSource&) = delete;
  WindowsDeviceSource& operator=(const WindowsDeviceSource&) = delete;

  // Creates the hidden window on the calling thread and registers it; a
  // failure goes unnoticed (the monitor then never hears of a device).
  void Attach(DeviceChangeSink& monitor) override;

  // The hidden window; null before Attach or when it could not be created.
  HWND WndHandle() const { return window_; }

 private:
  static LRESULT CALLBACK WndProc(HWND window, UINT message, WPARAM wparam, LPARAM lparam);

  HWND window_ = nullptr;
  DeviceChangeSink* monitor_ = nullptr;
};

}  // namespace box_update::win32
