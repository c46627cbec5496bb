// A registry held in memory: keys in insertion order, values as strings or as
// values of another type, keys that refuse to open. Tests fill it to drive the
// USB monitor's lookup, and it counts the keys left open.
#pragma once

#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "box_update/ports/registry_port.h"

namespace box_update {

class MemoryRegistry final : public RegistryPort {
 public:
  // Creates `path` and every key above it; sub-keys enumerate in the order
  // they were first added.
  void AddKey(const std::string& path);
  // Sets a string value, creating the key when needed.
  void SetString(const std::string& path, const std::string& name, const std::string& text);
  // Sets a value that is not a string (such as a number), creating the key.
  void SetNonString(const std::string& path, const std::string& name);
  // Makes an existing key refuse to open, as a key without read access does.
  void DenyAccess(const std::string& path);

  std::optional<RegistryKey> OpenKeyForReading(const std::string& path) override;
  StringValue ReadString(RegistryKey key, const std::string& name) override;
  std::vector<std::string> ListSubKeys(RegistryKey key) override;
  void CloseKey(RegistryKey key) override;

  // Keys opened and not yet closed.
  std::size_t OpenKeyCount() const { return open_.size(); }
  // Every path passed to OpenKeyForReading, in order, opened or not.
  std::vector<std::string> open_requests;

 private:
  struct Key {
    std::string name;
    std::vector<std::string> children;                         // folded paths, insertion order
    std::map<std::string, std::optional<std::string>> values;  // folded name
    bool denied = false;
  };
  Key& Ensure(const std::string& path);
  const Key* Find(const std::string& path) const;

  std::map<std::string, Key> keys_;  // by folded path
  std::map<RegistryKey, std::string> open_;
  RegistryKey next_handle_ = 1;
};

}  // namespace box_update
