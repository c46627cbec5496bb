#include "box_update/win32/device_source_win.h"

#include <dbt.h>

#include <cstring>

namespace box_update::win32 {
namespace {

constexpr const char* kClassName = "TUsbClassWindow";

bool RegisterWindowClass(HINSTANCE instance) {
  WNDCLASSEXA window_class{};
  if (GetClassInfoExA(instance, kClassName, &window_class)) return true;
  window_class.cbSize = sizeof window_class;
  window_class.lpfnWndProc = DefWindowProcA;
  window_class.hInstance = instance;
  window_class.lpszClassName = kClassName;
  return RegisterClassExA(&window_class) != 0;
}

// The record that lParam addresses: its own first field says how long it is.
std::span<const std::uint8_t> NotificationRecord(LPARAM lparam) {
  const auto* bytes = reinterpret_cast<const std::uint8_t*>(lparam);
  if (bytes == nullptr) return {};
  DWORD size = 0;
  std::memcpy(&size, bytes, sizeof size);
  return {bytes, size};
}

}  // namespace

WindowsDeviceSource::~WindowsDeviceSource() {
  if (window_ != nullptr) DestroyWindow(window_);
}

void WindowsDeviceSource::Attach(DeviceChangeSink& monitor) {
  monitor_ = &monitor;
  if (window_ != nullptr) return;
  const HINSTANCE instance = GetModuleHandleA(nullptr);
  if (!RegisterWindowClass(instance)) return;
  window_ = CreateWindowExA(WS_EX_TOOLWINDOW, kClassName, "", WS_POPUP, 0, 0, 0, 0, nullptr, nullptr,
                            instance, nullptr);
  if (window_ == nullptr) return;
  SetWindowLongPtrA(window_, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
  SetWindowLongPtrA(window_, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&WndProc));
  const auto filter = UsbInterfaceFilter();
  // The handle is not kept: the registration lasts as long as the window.
  RegisterDeviceNotificationA(window_, const_cast<std::uint8_t*>(filter.data()), DEVICE_NOTIFY_WINDOW_HANDLE);
}

LRESULT CALLBACK WindowsDeviceSource::WndProc(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
  auto* self = reinterpret_cast<WindowsDeviceSource*>(GetWindowLongPtrA(window, GWLP_USERDATA));
  if (message == WM_DEVICECHANGE && self != nullptr && self->monitor_ != nullptr) {
    // Nothing may unwind through the system's frames; the window's handlers
    // show their own errors, so what arrives here is dropped.
    try {
      self->monitor_->DoDeviceChange(static_cast<std::uint32_t>(wparam), NotificationRecord(lparam));
    } catch (...) {
    }
    return 0;
  }
  return DefWindowProcA(window, message, wparam, lparam);
}

}  // namespace box_update::win32
