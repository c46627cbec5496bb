// The HidSystem of hidraw on Linux: the nodes, their ids and product strings
// come from sysfs (hidraw_listing.h says why not from hid_enumerate), and an
// open hid_device of hidapi moves the reports.
#include <hidapi/hidapi.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <map>
#include <set>

#include "hidaccess/record_layout.h"
#include "hidcontrol/common/report_framing.h"
#include "hidcontrol/hidapi/hid_system_hidapi.h"
#include "hidcontrol/hidapi/hidraw_listing.h"

namespace hidcontrol {
namespace {

struct CloseDevice {
  void operator()(hid_device* device) const { hid_close(device); }
};
using DeviceHandle = std::unique_ptr<hid_device, CloseDevice>;

class HidapiChannel final : public DeviceChannel {
 public:
  explicit HidapiChannel(DeviceHandle device) : device_(std::move(device)) {}

  // hidraw takes and gives reports of any length; these are the device's.
  ReportLengths Lengths() const override { return {kFramedBytes, kFramedBytes}; }

  // hid_write has no wait of its own: it takes as long as the kernel lets
  // the transfer take.
  IoResult Write(std::span<const std::uint8_t> framed, unsigned) override {
    const int sent = hid_write(device_.get(), framed.data(), framed.size());
    return sent == static_cast<int>(framed.size()) ? IoResult::kDone : IoResult::kFailed;
  }

  // hidraw gives a report of a device without numbered reports without its
  // number: it is put back, so that the report reaches the core framed.
  IoResult Read(std::span<std::uint8_t> out, unsigned wait_ms, std::size_t& got) override {
    if (out.size() < 2) return IoResult::kFailed;
    const int read =
        hid_read_timeout(device_.get(), out.data() + 1, out.size() - 1, static_cast<int>(wait_ms));
    if (read < 0) return IoResult::kFailed;
    if (read == 0) return IoResult::kNothing;
    out[0] = 0;
    got = std::min(out.size(), static_cast<std::size_t>(read) + 1);
    return IoResult::kDone;
  }

 private:
  DeviceHandle device_;
};

class HidapiSystem final : public HidSystem {
 public:
  explicit HidapiSystem(SysfsPort& sysfs) : sysfs_(sysfs) {}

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

  std::unique_ptr<DeviceChannel> Open(const std::string& path) override {
    DeviceHandle device(hid_open_path(path.c_str()));
    if (!device) return nullptr;
    return std::make_unique<HidapiChannel>(std::move(device));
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

std::unique_ptr<HidSystem> MakeHidapiSystem() { return std::make_unique<HidapiSystem>(SystemSysfs()); }

}  // namespace hidcontrol
