// Read-only access to the machine's device registry, narrowed to the four
// operations the USB monitor needs. Key paths are backslash-separated and
// relative to the local-machine root, e.g.
// "SYSTEM\CurrentControlSet\Enum\USB\VID_0483&PID_572A\0001"; key and value
// names compare without regard to case.
//
// Blocking: every operation returns promptly (a registry or in-memory lookup);
// none waits for devices. Failures are answers, never exceptions: a key that
// cannot be opened gives no handle, a missing value reads as Missing.
// Implementations: a Windows adapter over RegOpenKeyExA and friends;
// NoRegistry (portable/no_registry.h) where the system has none; a registry
// in memory for tests.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace box_update {

// An open key. Valid from a successful OpenKeyForReading until CloseKey.
using RegistryKey = std::uint32_t;

enum class ValueRead {
  String,     // a plain or expandable string; `text` holds it as stored
  Missing,    // no such value; `text` is empty
  WrongType,  // the value exists but is not a string; `text` is empty
};

struct StringValue {
  ValueRead kind = ValueRead::Missing;
  std::string text;
};

class RegistryPort {
 public:
  virtual ~RegistryPort() = default;

  // Opens `path` for reading; nothing when it does not exist or access is
  // refused.
  virtual std::optional<RegistryKey> OpenKeyForReading(const std::string& path) = 0;
  // Reads the value `name` of an open key.
  virtual StringValue ReadString(RegistryKey key, const std::string& name) = 0;
  // Names of the key's sub-keys in the registry's enumeration order; empty
  // when it has none or they cannot be listed.
  virtual std::vector<std::string> ListSubKeys(RegistryKey key) = 0;
  // Releases the key; the handle is invalid afterwards.
  virtual void CloseKey(RegistryKey key) = 0;
};

// Closes its key when it goes out of scope, so that an error thrown during a
// lookup never leaks a handle.
class OpenRegistryKey {
 public:
  OpenRegistryKey(RegistryPort& registry, RegistryKey key) : registry_(registry), key_(key) {}
  ~OpenRegistryKey() { registry_.CloseKey(key_); }
  OpenRegistryKey(const OpenRegistryKey&) = delete;
  OpenRegistryKey& operator=(const OpenRegistryKey&) = delete;

  RegistryKey get() const { return key_; }

 private:
  RegistryPort& registry_;
  RegistryKey key_;
};

}  // namespace box_update
