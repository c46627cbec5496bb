// libHIDcontrol.so for real USB on Linux, on hidapi's hidraw backend.
#include <hidapi/hidapi.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <string>

#include "hidcontrol/common/device_path_record.h"

namespace {

// Callers count passes, so a read never waits longer than this.
constexpr int kReadWaitMs = 2;
// Records this library fills say so in their first bytes.
constexpr hidcontrol::RecordMark kMark = {'H', 'I', 'D', 'R', 'A', 'W', '0', '1'};

struct CloseDevice {
  void operator()(hid_device* device) const { hid_close(device); }
};
using DeviceHandle = std::unique_ptr<hid_device, CloseDevice>;

struct EnumerationDeleter {
  void operator()(hid_device_info* list) const { hid_free_enumeration(list); }
};

// Devices stay open between calls: hidraw keeps input reports only for open
// handles. A handle that fails once is closed and opened afresh next time.
class OpenDevices {
 public:
  hid_device* Get(const std::string& path) {
    auto found = open_.find(path);
    if (found != open_.end()) return found->second.get();
    DeviceHandle device(hid_open_path(path.c_str()));
    if (!device) return nullptr;
    return open_.emplace(path, std::move(device)).first->second.get();
  }
  void Forget(const std::string& path) { open_.erase(path); }
  std::mutex mutex;

 private:
  std::map<std::string, DeviceHandle> open_;
};

OpenDevices& Devices() {
  static OpenDevices devices;
  return devices;
}

// hidapi keeps its last error text and its udev context until hid_exit().
// Made when the library is loaded, so it goes after the open devices (made at
// first use), when the library is unloaded or the program ends.
struct HidapiSession {
  ~HidapiSession() { hid_exit(); }
};
const HidapiSession g_session;

}  // namespace

extern "C" {

HIDCONTROL_EXPORT void HIDCONTROL_CALL HIDscanForDevices(HidControlRecord* table, uint8_t* count,
                                                         uint16_t vid, uint16_t pid) {
  if (count == nullptr) return;
  *count = 0;
  if (table == nullptr) return;
  std::unique_ptr<hid_device_info, EnumerationDeleter> list(hid_enumerate(vid, pid));
  std::size_t found = 0;
  for (const hid_device_info* info = list.get(); info != nullptr && found < hid::kTableSize;
       info = info->next) {
    if (info->path == nullptr) continue;
    if (hidcontrol::PackDevicePath(table[found], kMark, info->path,
                                   hid::NarrowTo8Bit(info->product_string))) {
      ++found;
    }
  }
  *count = static_cast<uint8_t>(found);
}

HIDCONTROL_EXPORT uint8_t HIDCONTROL_CALL HIDreadDevice(HidControlRecord* record, uint8_t* report) {
  if (record == nullptr || report == nullptr) return 0;
  const auto path = hidcontrol::DevicePathOf(*record, kMark);
  if (!path) return 0;
  std::lock_guard<std::mutex> lock(Devices().mutex);
  hid_device* device = Devices().Get(*path);
  if (device == nullptr) return 0;
  unsigned char buffer[hid::kReportSize] = {};
  const int read = hid_read_timeout(device, buffer, sizeof buffer, kReadWaitMs);
  if (read < 0) {
    Devices().Forget(*path);
    return 0;
  }
  if (read == 0) return 0;
  std::memset(report, 0, hid::kReportSize);
  std::memcpy(report, buffer, static_cast<std::size_t>(read));
  return 1;
}

HIDCONTROL_EXPORT uint8_t HIDCONTROL_CALL HIDwriteDevice(HidControlRecord* record, uint8_t* report) {
  if (record == nullptr || report == nullptr) return 0;
  const auto path = hidcontrol::DevicePathOf(*record, kMark);
  if (!path) return 0;
  std::lock_guard<std::mutex> lock(Devices().mutex);
  hid_device* device = Devices().Get(*path);
  if (device == nullptr) return 0;
  // The device has no numbered reports: hidraw wants a leading report id 0.
  unsigned char framed[1 + hid::kReportSize] = {0};
  std::memcpy(framed + 1, report, hid::kReportSize);
  if (hid_write(device, framed, sizeof framed) != static_cast<int>(sizeof framed)) {
    Devices().Forget(*path);
    return 0;
  }
  return 1;
}

}  // extern "C"
