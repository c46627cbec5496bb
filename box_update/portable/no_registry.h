// The registry of a system that has none (Linux). Its device sources describe
// each device themselves, so the monitor never needs to look one up; should a
// lookup come, it finds no key and every text stays empty.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "box_update/ports/registry_port.h"

namespace box_update {

class NoRegistry final : public RegistryPort {
 public:
  std::optional<RegistryKey> OpenKeyForReading(const std::string&) override { return std::nullopt; }
  StringValue ReadString(RegistryKey, const std::string&) override { return {}; }
  std::vector<std::string> ListSubKeys(RegistryKey) override { return {}; }
  void CloseKey(RegistryKey) override {}
};

}  // namespace box_update
