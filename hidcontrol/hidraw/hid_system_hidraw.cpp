// The HidSystem of hidraw on Linux: the nodes, their ids and product strings
// come from sysfs (hidraw_listing.h says why not from hid_enumerate), and the
// reports move through the node itself with the kernel's hidraw calls. Not
// through hid_open_path either: the hidapi of Debian 12 (0.13.1) frees memory
// it has just freed when a device leaves between its open and its first
// ioctl, which ends the program when a box is unplugged at that moment.
#include <fcntl.h>
#include <linux/hidraw.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <map>
#include <set>

#include "hidaccess/record_layout.h"
#include "hidcontrol/common/report_framing.h"
#include "hidcontrol/hidraw/file_descriptor_posix.h"
#include "hidcontrol/hidraw/hid_system_hidraw.h"
#include "hidcontrol/hidraw/hidraw_listing.h"

namespace hidcontrol {
namespace {

class HidrawChannel final : public DeviceChannel {
 public:
  explicit HidrawChannel(Descriptor node) : node_(std::move(node)) {}

  // hidraw takes and gives reports of any length; these are the device's.
  ReportLengths Lengths() const override { return {kFramedBytes, kFramedBytes}; }

  // A write has no wait of its own: it takes as long as the kernel lets the
  // transfer take. The first byte is the report number, 0 for this device.
  IoResult Write(std::span<const std::uint8_t> framed, unsigned) override {
    ssize_t sent = 0;
    do {
      sent = write(node_.get(), framed.data(), framed.size());
    } while (sent < 0 && errno == EINTR);
    return sent == static_cast<ssize_t>(framed.size()) ? IoResult::kDone : IoResult::kFailed;
  }

  // hidraw gives a report of a device without numbered reports without its
  // number: it is put back, so that the report reaches the core framed. A
  // node whose device has left reports a hang-up (or ENODEV on the read).
  IoResult Read(std::span<std::uint8_t> out, unsigned wait_ms, std::size_t& got) override {
    if (out.size() < 2) return IoResult::kFailed;
    pollfd watched{node_.get(), POLLIN, 0};
    const int ready = poll(&watched, 1, static_cast<int>(wait_ms));
    if (ready < 0) return errno == EINTR ? IoResult::kNothing : IoResult::kFailed;
    if (ready == 0) return IoResult::kNothing;
    if ((watched.revents & (POLLERR | POLLHUP | POLLNVAL)) != 0) return IoResult::kFailed;
    const ssize_t read_bytes = read(node_.get(), out.data() + 1, out.size() - 1);
    if (read_bytes < 0) return errno == EAGAIN || errno == EINTR ? IoResult::kNothing : IoResult::kFailed;
    if (read_bytes == 0) return IoResult::kNothing;
    out[0] = 0;
    got = std::min(out.size(), static_cast<std::size_t>(read_bytes) + 1);
    return IoResult::kDone;
  }

 private:
  Descriptor node_;
};

class HidrawSystem final : public HidSystem {
 public:
  explicit HidrawSystem(SysfsPort& sysfs) : sysfs_(sysfs) {}

  // One listing answers the whole scan: the ids and product strings are kept
  // from it for the questions that follow.
  std::vector<std::string> InterfacePaths() override {
    listed_.clear();
    std::vector<std::string> paths;
    std::set<std::string> present;
    for (HidrawNode& node : ListHidrawNodes(sysfs_)) {
      paths.push_back(node.path);
      present.insert(node.path);
      listed_.try_emplace(node.path, Listed{node.ids, NarrowUtf8(node.product)});
    }
    // A node that went (the box was unplugged) starts afresh when it comes back.
    std::erase_if(denied_since_, [&](const auto& node) { return !present.contains(node.first); });
    return paths;
  }

  std::optional<DeviceIds> Ids(const std::string& path) override {
    const auto found = listed_.find(path);
    if (found == listed_.end()) return std::nullopt;
    return found->second.ids;
  }

  std::string Product(const std::string& path) override {
    const auto found = listed_.find(path);
    return found == listed_.end() ? std::string() : found->second.product;
  }

  // Without the udev rule a hidraw node belongs to root alone. Every new node
  // is root's until udev has run its rules on it, so a node counts as closed
  // to this user only once it has stayed so for a while. A node that has
  // gone since the listing is left out without a word: its device is leaving.
  std::optional<std::string> Denied(const std::string& path) override {
    if (access(path.c_str(), R_OK | W_OK) == 0) {
      denied_since_.erase(path);
      return std::nullopt;
    }
    if (errno != EACCES && errno != EPERM) {
      denied_since_.erase(path);
      return std::string();
    }
    const auto now = std::chrono::steady_clock::now();
    const auto since = denied_since_.emplace(path, now).first->second;
    if (now - since < kAccessGrace) return std::string();
    char ids[16] = {};
    if (const auto found = listed_.find(path); found != listed_.end()) {
      std::snprintf(ids, sizeof ids, "%04x:%04x", found->second.ids.vid, found->second.ids.pid);
    }
    return "no permission to open " + path + " (USB " + ids +
           "): install the udev rule 70-control-box.rules and plug the box in again "
           "(\"Real USB on Linux\" in docs/hid-library.md)";
  }

  // Shared with other programs, as hidraw nodes always are. A node that
  // does not answer the descriptor-size question is no hidraw node, or its
  // device is leaving.
  std::unique_ptr<DeviceChannel> Open(const std::string& path) override {
    Descriptor node(open(path.c_str(), O_RDWR | O_CLOEXEC));
    if (node.get() < 0) return nullptr;
    int descriptor_size = 0;
    if (ioctl(node.get(), HIDIOCGRDESCSIZE, &descriptor_size) < 0) return nullptr;
    return std::make_unique<HidrawChannel>(std::move(node));
  }

 private:
  struct Listed {
    DeviceIds ids;
    std::string product;
  };
  static constexpr auto kAccessGrace = std::chrono::seconds(3);
  SysfsPort& sysfs_;
  std::map<std::string, Listed> listed_;
  std::map<std::string, std::chrono::steady_clock::time_point> denied_since_;  // by node
};

}  // namespace

std::unique_ptr<HidSystem> MakeHidrawSystem() { return std::make_unique<HidrawSystem>(SystemSysfs()); }

}  // namespace hidcontrol
