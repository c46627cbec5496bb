/*
 * Keeps a registry tree in memory as one flat map from the case-folded full path to a key, which
 * holds its own name, its values and the folded paths of its children. The writing methods go
 * through Ensure, which creates what is missing; reading goes through a handle that stands for a
 * folded path.
 */
#include "box_update/portable/memory_registry.h"

#include <algorithm>

#include "util/fold_case.h"

namespace box_update {

MemoryRegistry::Key& MemoryRegistry::Ensure(const std::string& path) {
  const std::string folded = Folded(path);
  auto found = keys_.find(folded);
  if (found != keys_.end()) return found->second;
  const std::size_t cut = path.rfind('\\');
  const std::string name = cut == std::string::npos ? path : path.substr(cut + 1);
  // Parents come first: for "A\B\C" this creates "A", then "A\B", and lists the new key there.
  // Existing keys returned above, so no child is listed twice and the first spelling of a name
  // stays.
  if (cut != std::string::npos) Ensure(path.substr(0, cut)).children.push_back(folded);
  Key& key = keys_[folded];
  key.name = name;
  return key;
}

const MemoryRegistry::Key* MemoryRegistry::Find(const std::string& path) const {
  const auto found = keys_.find(Folded(path));
  return found == keys_.end() ? nullptr : &found->second;
}

void MemoryRegistry::AddKey(const std::string& path) { Ensure(path); }

void MemoryRegistry::SetString(const std::string& path, const std::string& name, const std::string& text) {
  Ensure(path).values[Folded(name)] = text;
}

void MemoryRegistry::SetNonString(const std::string& path, const std::string& name) {
  // An entry without text marks a value that exists but is no string; ReadString reports it as
  // WrongType, unlike a missing value.
  Ensure(path).values[Folded(name)] = std::nullopt;
}

void MemoryRegistry::DenyAccess(const std::string& path) { Ensure(path).denied = true; }

std::optional<RegistryKey> MemoryRegistry::OpenKeyForReading(const std::string& path) {
  // Recorded before the lookup, so requests for missing or denied keys are in the list too.
  open_requests.push_back(path);
  const Key* key = Find(path);
  // The caller cannot tell a denied key from a missing one, though ListSubKeys on its parent still
  // names it.
  if (key == nullptr || key->denied) return std::nullopt;
  const RegistryKey handle = next_handle_++;
  open_[handle] = Folded(path);
  return handle;
}

StringValue MemoryRegistry::ReadString(RegistryKey key, const std::string& name) {
  const auto open = open_.find(key);
  if (open == open_.end()) return {};
  const Key& entry = keys_.at(open->second);
  const auto value = entry.values.find(Folded(name));
  if (value == entry.values.end()) return {};
  if (!value->second) return {ValueRead::WrongType, {}};
  return {ValueRead::String, *value->second};
}

std::vector<std::string> MemoryRegistry::ListSubKeys(RegistryKey key) {
  std::vector<std::string> names;
  const auto open = open_.find(key);
  if (open == open_.end()) return names;
  for (const auto& child : keys_.at(open->second).children) names.push_back(keys_.at(child).name);
  return names;
}

void MemoryRegistry::CloseKey(RegistryKey key) { open_.erase(key); }

}  // namespace box_update
