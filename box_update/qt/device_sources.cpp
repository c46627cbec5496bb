/*
 * Watches two places for USB arrivals and removals, udev's netlink socket and a presence file for
 * a virtual box, and reports them to one monitor. Both sources describe the device as a UsbDevice
 * and pass it to an Announcer, which queues the monitor's call on the event loop. The udev side
 * keeps descriptions by devpath, so that a removal can still be described; the file side polls on
 * a timer and remembers how far it has read.
 */
#include "box_update/qt/device_sources.h"

#include <libudev.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <system_error>

namespace box_update::qt {
namespace {

using usb_names::UsbDevice;

using UdevDevicePtr = platform::Owned<udev_device*, udev_device_unref>;
using UdevEnumeratePtr = platform::Owned<udev_enumerate*, udev_enumerate_unref>;

std::string Property(udev_device* device, const char* name) {
  const char* value = udev_device_get_property_value(device, name);
  return value != nullptr ? value : "";
}

std::string ReadSmallFile(const std::filesystem::path& file) {
  constexpr std::size_t kLimit = 64 * 1024;  // descriptors are a few hundred bytes
  std::ifstream in(file, std::ios::binary);
  std::string bytes;
  char buffer[4096];
  // A short last read puts the stream in a failed state, yet gcount still tells its bytes, so they
  // are kept. A file that cannot be opened gives an empty string.
  while (in && bytes.size() < kLimit) {
    in.read(buffer, sizeof buffer);
    bytes.append(buffer, static_cast<std::size_t>(in.gcount()));
  }
  return bytes;
}

constexpr std::size_t kMaxLine = 4096;
constexpr std::uintmax_t kMaxReadPerPoll = 64 * 1024;

}  // namespace

void Announcer::Arrival(const UsbDevice& device) { Post(true, device); }

void Announcer::Removal(const UsbDevice& device) { Post(false, device); }

void Announcer::Post(bool arrival, const UsbDevice& device) {
  if (monitor_ == nullptr) return;
  DeviceChangeSink* monitor = monitor_;
  // Linux keeps no storage texts where Windows does: only the device's own.
  const UsbNames names{usb_names::DeviceDescription(device), {}, {}};
  // Queued even on the same thread, so the monitor's work starts only after ReadEvents or Poll has
  // returned to the event loop. The texts travel as copies, and Qt drops the call if the context
  // object is destroyed first.
  QMetaObject::invokeMethod(
      &context_, [monitor, arrival, names] { monitor->UsbDeviceChanged(arrival, names); },
      Qt::QueuedConnection);
}

UdevSource::UdevSource() : announcer_(*this) {}

UdevSource::~UdevSource() = default;

bool UdevSource::Start(DeviceChangeSink& monitor) {
  announcer_.Attach(monitor);
  udev_.reset(udev_new());
  if (!udev_) return false;
  // Without a udev daemon (a container, a minimal system) the kernel's own
  // events still tell of every device; udev's carry its properties as well.
  const bool daemon = std::filesystem::exists("/run/udev/control");
  monitor_.reset(udev_monitor_new_from_netlink(udev_.get(), daemon ? "udev" : "kernel"));
  // Receiving starts before the scan below, so a device plugged in meanwhile waits on the socket
  // instead of slipping between the two; one seen by both is merely stored again.
  if (!monitor_ || udev_monitor_filter_add_match_subsystem_devtype(monitor_.get(), "usb", "usb_device") < 0 ||
      udev_monitor_enable_receiving(monitor_.get()) < 0) {
    return false;
  }
  // Devices already there are no news, but their removal must carry the same
  // description as an arrival would have.
  UdevEnumeratePtr enumerate(udev_enumerate_new(udev_.get()));
  // A failed scan does not stop the source: a device missing from the map is described from its
  // removal event instead.
  if (enumerate && udev_enumerate_add_match_subsystem(enumerate.get(), "usb") >= 0 &&
      udev_enumerate_add_match_property(enumerate.get(), "DEVTYPE", "usb_device") >= 0 &&
      udev_enumerate_scan_devices(enumerate.get()) >= 0) {
    udev_list_entry* entry = nullptr;
    udev_list_entry_foreach(entry, udev_enumerate_get_list_entry(enumerate.get())) {
      UdevDevicePtr device(udev_device_new_from_syspath(udev_.get(), udev_list_entry_get_name(entry)));
      if (device) Remember(device.get());
    }
  }
  notifier_ = std::make_unique<QSocketNotifier>(udev_monitor_get_fd(monitor_.get()), QSocketNotifier::Read);
  QObject::connect(notifier_.get(), &QSocketNotifier::activated, this, [this] { ReadEvents(); });
  return true;
}

void UdevSource::Remember(udev_device* device) {
  const char* devpath = udev_device_get_devpath(device);
  if (devpath != nullptr) present_[devpath] = Describe(device);
}

UsbDevice UdevSource::Describe(udev_device* device) const {
  UsbDevice usb;
  // The description goes by the vendor and the classes; the product id is not asked.
  std::uint16_t product = 0;
  usb_names::ParseProductProperty(Property(device, "PRODUCT"), usb.vendor, product);
  if (const char* klass = udev_device_get_sysattr_value(device, "bDeviceClass")) {
    // sysfs gives the class as bare hexadecimal digits, so "ef" becomes 239.
    usb.device_class = static_cast<std::uint8_t>(std::strtoul(klass, nullptr, 16));
  }
  usb.interfaces = usb_names::ParseInterfaceList(Property(device, "ID_USB_INTERFACES"));
  // The property comes from udev's own rules, so the kernel's bare events lack it; the raw
  // descriptors in sysfs then tell the interfaces, as long as the device is still there.
  if (usb.interfaces.empty()) {
    if (const char* syspath = udev_device_get_syspath(device)) {
      usb.interfaces =
          usb_names::InterfacesFromDescriptors(ReadSmallFile(std::filesystem::path(syspath) / "descriptors"));
    }
  }
  return usb;
}

void UdevSource::ReadEvents() {
  // The socket is non-blocking: read everything that is there.
  while (UdevDevicePtr device{udev_monitor_receive_device(monitor_.get())}) {
    const char* action = udev_device_get_action(device.get());
    const char* devpath = udev_device_get_devpath(device.get());
    if (action == nullptr || devpath == nullptr) continue;
    const std::string what = action;
    if (what == "add") {
      Remember(device.get());
    } else if (what == "bind") {
      // Bound once its interfaces have their drivers: the HID library can
      // reach the device from now on, as it can on Windows at the arrival.
      Remember(device.get());
      announcer_.Arrival(present_[devpath]);
    } else if (what == "remove") {
      const auto known = present_.find(devpath);
      // The remembered description comes first because the device's sysfs entry may be gone by
      // now. The map entry is erased only after this call, which still reads it.
      announcer_.Removal(known != present_.end() ? known->second : Describe(device.get()));
      if (known != present_.end()) present_.erase(known);
    }
  }
}

VirtualBoxSource::VirtualBoxSource(std::filesystem::path folder)
    : announcer_(*this), file_(std::move(folder) / contracts::kPresenceFile) {
  std::error_code error;
  // Starting at the present end skips events written earlier; a file that does not exist yet is
  // read from its beginning once it appears.
  const auto size = std::filesystem::file_size(file_, error);
  offset_ = error ? 0 : size;
}

void VirtualBoxSource::Start(DeviceChangeSink& monitor) {
  Attach(monitor);
  QObject::connect(&timer_, &QTimer::timeout, this, [this] { Poll(); });
  timer_.start(kPollMs);
}

void VirtualBoxSource::Poll() {
  // Events parsed in one poll are announced at the start of the next, before the file is looked
  // at, so the early returns below cannot hold them back.
  for (const auto& event : waiting_) {
    const UsbDevice device = usb_names::VirtualBoxDevice();
    event.arrival ? announcer_.Arrival(device) : announcer_.Removal(device);
  }
  waiting_.clear();

  std::error_code error;
  const auto size = std::filesystem::file_size(file_, error);
  if (error || size < offset_) {  // gone or started afresh
    offset_ = 0;
    partial_.clear();
    if (error) return;
  }
  if (size == offset_) return;
  std::ifstream in(file_, std::ios::binary);
  in.seekg(static_cast<std::streamoff>(offset_));
  // Of 100000 new bytes this poll takes 65536 and the next 34464. The offset moves only by what
  // was really read, so a failed read is tried again.
  std::string chunk(static_cast<std::size_t>(std::min(size - offset_, kMaxReadPerPoll)), '\0');
  in.read(chunk.data(), static_cast<std::streamsize>(chunk.size()));
  chunk.resize(static_cast<std::size_t>(in.gcount()));
  offset_ += chunk.size();

  partial_ += chunk;
  std::size_t start = 0;
  for (std::size_t end; (end = partial_.find('\n', start)) != std::string::npos; start = end + 1) {
    std::string line = partial_.substr(start, end - start);
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (const auto event = contracts::ParsePresenceLine(line)) {
      waiting_.push_back(*event);
    }
  }
  // Keeps the unfinished tail for the next poll: "a\r\nb" yields the line "a" and leaves "b" until
  // its newline arrives.
  partial_.erase(0, start);
  if (partial_.size() > kMaxLine) partial_.clear();
}

void LinuxDeviceSources::Attach(DeviceChangeSink& monitor) {
  udev_ = std::make_unique<UdevSource>();
  udev_->Start(monitor);  // without udev only the virtual box is heard
  std::error_code error;
  // With an error code given, a failed lookup yields an empty path rather than an exception, and
  // the file name is then taken as relative.
  virtual_box_ = std::make_unique<VirtualBoxSource>(std::filesystem::current_path(error));
  virtual_box_->Start(monitor);
}

}  // namespace box_update::qt
