// hidapi's hidraw backend behind the HidSystem port: hid_enumerate lists the
// devices with their ids and product strings, and an open hid_device moves
// reports.
#include <hidapi/hidapi.h>

#include <algorithm>
#include <map>

#include "hidaccess/record_layout.h"
#include "hidcontrol/common/report_framing.h"
#include "hidcontrol/hidapi/hidapi_system.h"

namespace hidcontrol {
namespace {

struct CloseDevice {
  void operator()(hid_device* device) const { hid_close(device); }
};
using DeviceHandle = std::unique_ptr<hid_device, CloseDevice>;

struct FreeEnumeration {
  void operator()(hid_device_info* list) const { hid_free_enumeration(list); }
};
using Enumeration = std::unique_ptr<hid_device_info, FreeEnumeration>;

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
    const int read = hid_read_timeout(device_.get(), out.data() + 1, out.size() - 1,
                                      static_cast<int>(wait_ms));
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
  // One enumeration answers the whole scan: the ids and product strings are
  // kept from it for the questions that follow.
  std::vector<std::string> InterfacePaths() override {
    listed_.clear();
    std::vector<std::string> paths;
    const Enumeration list(hid_enumerate(0, 0));
    for (const hid_device_info* info = list.get(); info != nullptr; info = info->next) {
      if (info->path == nullptr) continue;
      paths.emplace_back(info->path);
      listed_.try_emplace(paths.back(), Listed{{info->vendor_id, info->product_id},
                                               hid::NarrowTo8Bit(info->product_string)});
    }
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
  std::map<std::string, Listed> listed_;
};

}  // namespace

std::unique_ptr<HidSystem> MakeHidapiSystem() { return std::make_unique<HidapiSystem>(); }

}  // namespace hidcontrol
