// The open handles, one per device path. The HID stacks keep a device's input
// reports only for handles that are open (Windows and hidraw alike), so a
// handle stays open between calls; one that failed is dropped and opened
// afresh on the next call, and the handle of a device that is gone is closed.
#pragma once

#include <cstddef>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "hidcontrol/common/hid_system.h"

namespace hidcontrol {

class ChannelCache {
 public:
  explicit ChannelCache(HidSystem& system) : system_(system) {}
  ~ChannelCache();
  ChannelCache(const ChannelCache&) = delete;
  ChannelCache& operator=(const ChannelCache&) = delete;

  // The open handle for `path`, opened now if need be; null when it cannot be.
  DeviceChannel* Get(const std::string& path);
  // Closes the handle of `path`; the next Get opens a new one.
  void Forget(const std::string& path);
  // Drops the handle of `path` without closing it: the system may still
  // write into its buffers, so they must outlive any use. Costs one handle
  // for each transfer the system never gave back.
  void Abandon(const std::string& path);
  // Closes the handles of paths that are no longer present.
  void KeepOnly(const std::vector<std::string>& present);

  std::size_t OpenCount() const { return open_.size(); }

 private:
  HidSystem& system_;
  std::map<std::string, std::unique_ptr<DeviceChannel>> open_;
};

}  // namespace hidcontrol
