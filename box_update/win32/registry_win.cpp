/*
 * Gives read access to keys under HKEY_LOCAL_MACHINE through plain numbers. OpenKeyForReading
 * stores the Windows handle in open_ under a new number, and the other calls look it up there; an
 * unknown or closed number yields an empty result. A handle stays open until CloseKey or the
 * destructor.
 */
#include "box_update/win32/registry_win.h"

#include <algorithm>
#include <vector>

namespace box_update::win32 {
namespace {

// The registry limits a key name to 255 characters.
constexpr DWORD kMaxKeyName = 256;

}  // namespace

WindowsRegistry::~WindowsRegistry() {
  for (const auto& [id, handle] : open_) RegCloseKey(handle);
}

HKEY WindowsRegistry::Find(RegistryKey key) const {
  const auto found = open_.find(key);
  return found == open_.end() ? nullptr : found->second;
}

std::optional<RegistryKey> WindowsRegistry::OpenKeyForReading(const std::string& path) {
  HKEY handle = nullptr;
  if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, path.c_str(), 0, KEY_READ, &handle) != ERROR_SUCCESS) {
    return std::nullopt;
  }
  // Opening the same path twice gives two numbers, each to be closed on its own.
  const RegistryKey id = next_++;
  open_[id] = handle;
  return id;
}

StringValue WindowsRegistry::ReadString(RegistryKey key, const std::string& name) {
  const HKEY handle = Find(key);
  if (handle == nullptr) return {};
  DWORD type = 0;
  DWORD size = 0;
  // Without a buffer this call reports only the type and the size in bytes.
  LSTATUS status = RegQueryValueExA(handle, name.c_str(), nullptr, &type, nullptr, &size);
  if (status != ERROR_SUCCESS) return {};
  if (type != REG_SZ && type != REG_EXPAND_SZ) return {ValueRead::WrongType, {}};
  // The value can grow between the two calls; ask again until it fits.
  std::vector<char> bytes;
  do {
    // The extra byte keeps the buffer non-empty for a value of size 0. On ERROR_MORE_DATA size
    // holds the new need, which the next round uses.
    bytes.resize(size + 1);
    size = static_cast<DWORD>(bytes.size());
    status =
        RegQueryValueExA(handle, name.c_str(), nullptr, &type, reinterpret_cast<BYTE*>(bytes.data()), &size);
  } while (status == ERROR_MORE_DATA);
  if (status != ERROR_SUCCESS) return {};
  // The value may also have been replaced by one of another type since the first call.
  if (type != REG_SZ && type != REG_EXPAND_SZ) return {ValueRead::WrongType, {}};
  // A stored string need not end with its zero; take it up to the first one.
  std::string text(bytes.data(), std::min<std::size_t>(size, bytes.size()));
  if (const auto nul = text.find('\0'); nul != std::string::npos) text.resize(nul);
  return {ValueRead::String, std::move(text)};
}

std::vector<std::string> WindowsRegistry::ListSubKeys(RegistryKey key) {
  std::vector<std::string> names;
  const HKEY handle = Find(key);
  if (handle == nullptr) return names;
  for (DWORD index = 0;; ++index) {
    char name[kMaxKeyName];
    // The call overwrites length with the name's length without its terminator, so it is set to
    // the full buffer again each round.
    DWORD length = kMaxKeyName;
    const LSTATUS status = RegEnumKeyExA(handle, index, name, &length, nullptr, nullptr, nullptr, nullptr);
    // The end of the list and a real error both stop here, and the names read so far are returned.
    if (status != ERROR_SUCCESS) break;
    names.emplace_back(name, length);
  }
  return names;
}

void WindowsRegistry::CloseKey(RegistryKey key) {
  const auto found = open_.find(key);
  if (found == open_.end()) return;
  RegCloseKey(found->second);
  // Erasing the entry keeps the destructor from closing the handle a second time.
  open_.erase(found);
}

}  // namespace box_update::win32
