// The USB monitor's registry port on the Windows registry, read only, under
// HKEY_LOCAL_MACHINE.
#pragma once

#include <windows.h>

#include <map>

#include "box_update/ports/registry_port.h"

namespace box_update::win32 {

class WindowsRegistry final : public RegistryPort {
 public:
  WindowsRegistry() = default;
  ~WindowsRegistry() override;  // closes any key still open
  WindowsRegistry(const WindowsRegistry&) = delete;
  WindowsRegistry& operator=(const WindowsRegistry&) = delete;

  std::optional<RegistryKey> OpenKeyForReading(const std::string& path) override;
  StringValue ReadString(RegistryKey key, const std::string& name) override;
  std::vector<std::string> ListSubKeys(RegistryKey key) override;
  void CloseKey(RegistryKey key) override;

 private:
  HKEY Find(RegistryKey key) const;

  std::map<RegistryKey, HKEY> open_;
  RegistryKey next_ = 1;
};

}  // namespace box_update::win32
