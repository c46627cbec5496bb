// libHIDcontrol.so for real USB on Linux, on hidapi's hidraw backend.
#include <hidapi/hidapi.h>
#include <unistd.h>

#include <cerrno>

#include <algorithm>
#include <chrono>
#include <iterator>
#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <string>

#include "hidcontrol/common/device_path_record.h"

namespace {

constexpr std::size_t kReportBytes = 64;
constexpr std::size_t kMaxDevices = 32;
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

// A node the kernel made for a matching device but that this user may not
// open: without the udev rule hidraw nodes belong to root alone. Such a device
// is left out of the scan (nothing could reach it). Every new node is root's
// alone until udev has run its rules on it, so a node counts as a problem
// only once it has stayed closed to us for a while.
constexpr auto kAccessGrace = std::chrono::seconds(3);

struct ScanProblem {
  std::mutex mutex;
  std::string text;
  std::map<std::string, std::chrono::steady_clock::time_point> denied_since;  // by node
};
ScanProblem& LastScanProblem() {
  static ScanProblem problem;
  return problem;
}

std::string AccessProblem(const hid_device_info& info) {
  if (access(info.path, R_OK | W_OK) == 0 || (errno != EACCES && errno != EPERM)) return {};
  char ids[16];
  std::snprintf(ids, sizeof ids, "%04x:%04x", info.vendor_id, info.product_id);
  return std::string("no permission to open ") + info.path + " (USB " + ids +
         "): install the udev rule 70-control-box.rules and plug the box in again "
         "(README, \"Real USB on Linux\")";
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
  std::string problem;
  const auto now = std::chrono::steady_clock::now();
  for (const hid_device_info* info = list.get(); info != nullptr && found < kMaxDevices;
       info = info->next) {
    if (info->path == nullptr) continue;
    if (std::string denied = AccessProblem(*info); !denied.empty()) {
      std::lock_guard<std::mutex> lock(LastScanProblem().mutex);
      const auto since = LastScanProblem().denied_since.emplace(info->path, now).first->second;
      if (now - since >= kAccessGrace) problem = std::move(denied);
      continue;
    }
    {
      std::lock_guard<std::mutex> lock(LastScanProblem().mutex);
      LastScanProblem().denied_since.erase(info->path);
    }
    if (hidcontrol::PackDevicePath(table[found], kMark, info->path,
                                   hid::NarrowTo8Bit(info->product_string))) {
      ++found;
    }
  }
  *count = static_cast<uint8_t>(found);
  std::lock_guard<std::mutex> lock(LastScanProblem().mutex);
  LastScanProblem().text = std::move(problem);
  // A node that went (the box was unplugged) starts afresh when it comes back.
  auto& since = LastScanProblem().denied_since;
  for (auto it = since.begin(); it != since.end();) {
    it = access(it->first.c_str(), F_OK) == 0 ? std::next(it) : since.erase(it);
  }
}

HIDCONTROL_EXPORT uint32_t HIDCONTROL_CALL HIDscanProblem(char* text, uint32_t size) {
  std::lock_guard<std::mutex> lock(LastScanProblem().mutex);
  const std::string& problem = LastScanProblem().text;
  if (text == nullptr || size == 0 || problem.empty()) return 0;
  const std::size_t length = std::min<std::size_t>(problem.size(), size - 1);
  std::memcpy(text, problem.data(), length);
  text[length] = '\0';
  return static_cast<uint32_t>(length);
}

HIDCONTROL_EXPORT uint8_t HIDCONTROL_CALL HIDreadDevice(HidControlRecord* record, uint8_t* report) {
  if (record == nullptr || report == nullptr) return 0;
  const auto path = hidcontrol::DevicePathOf(*record, kMark);
  if (!path) return 0;
  std::lock_guard<std::mutex> lock(Devices().mutex);
  hid_device* device = Devices().Get(*path);
  if (device == nullptr) return 0;
  unsigned char buffer[kReportBytes] = {};
  const int read = hid_read_timeout(device, buffer, sizeof buffer, kReadWaitMs);
  if (read < 0) {
    Devices().Forget(*path);
    return 0;
  }
  if (read == 0) return 0;
  std::memset(report, 0, kReportBytes);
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
  unsigned char framed[1 + kReportBytes] = {0};
  std::memcpy(framed + 1, report, kReportBytes);
  if (hid_write(device, framed, sizeof framed) != static_cast<int>(sizeof framed)) {
    Devices().Forget(*path);
    return 0;
  }
  return 1;
}

}  // extern "C"
