/*
 * Maps each device path to its one open channel, opening it on demand in Get.
 */
#include "hidcontrol/common/channel_cache.h"

#include <algorithm>

#include "hidaccess/record_layout.h"

namespace hidcontrol {

ChannelCache::~ChannelCache() = default;

DeviceChannel* ChannelCache::Get(const std::string& path) {
  auto found = open_.find(path);
  if (found != open_.end()) return found->second.get();
  // Opened before making room, so a failed open costs no other handle; it is not remembered
  // either, and the next Get tries again.
  std::unique_ptr<DeviceChannel> channel = system_.Open(path);
  if (!channel) return nullptr;
  // More paths than a scan can find are never held open.
  if (open_.size() >= hid::kTableSize) open_.erase(open_.begin());
  // The cache keeps ownership: the pointer holds until this path is forgotten, dropped by KeepOnly
  // or evicted to make room.
  return open_.emplace(path, std::move(channel)).first->second.get();
}

void ChannelCache::Forget(const std::string& path) { open_.erase(path); }

void ChannelCache::Abandon(const std::string& path) {
  auto found = open_.find(path);
  if (found == open_.end()) return;
  // Deliberately never destroyed: see the header.
  static_cast<void>(found->second.release());
  open_.erase(found);
}

void ChannelCache::KeepOnly(const std::vector<std::string>& present) {
  std::erase_if(open_, [&present](const auto& entry) {
    return std::find(present.begin(), present.end(), entry.first) == present.end();
  });
}

}  // namespace hidcontrol
