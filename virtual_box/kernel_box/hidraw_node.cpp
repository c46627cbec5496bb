// The device side of a box device's /dev/hidraw node, on umockdev's worker
// thread: which open handle belongs to which appearance of the device, and
// the answers to reads, writes and ioctls.
#include <linux/hidraw.h>
#include <sys/ioctl.h>
#include <umockdev.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <thread>
#include <utility>

#include "contracts/bootloaders.h"
#include "contracts/virtual_box_wire.h"
#include "virtual_box/kernel_box/kernel_box.h"
#include "virtual_box/report_descriptor.h"

namespace kbox {
namespace {

struct DataUnref {
  void operator()(UMockdevIoctlData* data) const { g_object_unref(data); }
};
using DataPtr = std::unique_ptr<UMockdevIoctlData, DataUnref>;

// The memory an ioctl's pointer argument points to, copied from the client.
DataPtr Resolve(UMockdevIoctlClient* client, std::size_t size) {
  return DataPtr(umockdev_ioctl_data_resolve(umockdev_ioctl_client_get_arg(client), 0, size, nullptr));
}

void Complete(UMockdevIoctlClient* client, long result, int error = 0) {
  umockdev_ioctl_client_complete(client, result, error);
}

// The hidraw requests a HID library makes: the report descriptor's size and bytes,
// and the bus and ids. Anything else is no request of this device (ENOTTY).
std::pair<long, int> AnswerIoctl(UMockdevIoctlClient* client, std::uint16_t pid) {
  const unsigned long request = umockdev_ioctl_client_get_request(client);
  if (request == HIDIOCGRDESCSIZE) {
    DataPtr size = Resolve(client, sizeof(int));
    if (!size) return {-1, EFAULT};
    const int value = sizeof vbox::kReportDescriptor;
    std::memcpy(size->data, &value, sizeof value);
  } else if (request == HIDIOCGRDESC) {
    DataPtr descriptor = Resolve(client, sizeof(hidraw_report_descriptor));
    if (!descriptor) return {-1, EFAULT};
    auto* out = reinterpret_cast<hidraw_report_descriptor*>(descriptor->data);
    if (out->size > HID_MAX_DESCRIPTOR_SIZE) return {-1, EINVAL};
    std::memcpy(out->value, vbox::kReportDescriptor,
                std::min<std::size_t>(out->size, sizeof vbox::kReportDescriptor));
  } else if (request == HIDIOCGRAWINFO) {
    DataPtr info = Resolve(client, sizeof(hidraw_devinfo));
    if (!info) return {-1, EFAULT};
    hidraw_devinfo value{};
    value.bustype = 3;  // BUS_USB
    value.vendor = static_cast<__s16>(contracts::kVendorId);
    value.product = static_cast<__s16>(pid);
    std::memcpy(info->data, &value, sizeof value);
  } else {
    return {-1, ENOTTY};
  }
  return {0, 0};
}

}  // namespace

// A node opened while the slot's device was present belongs to that
// appearance: once the device has gone, reads and writes on it fail, even
// after the device is back, as on a kernel. Each client is kept (with a
// reference) until it is seen closed.
void KernelBox::Connected(Slot& slot, UMockdevIoctlClient* client) {
  const char* node = umockdev_ioctl_client_get_devnode(client);
  std::lock_guard<std::mutex> lock(mutex_);
  ForgetClosed();
  const bool current = slot.present && node != nullptr && slot.node == node;
  g_object_ref(client);
  opened_in_[client] = {current ? slot.appearance : 0, node != nullptr ? node : ""};
}

// umockdev does not tell when a client closes its node ("client-vanished"
// never came in these runs): a client no longer connected has closed it.
// Called with the mutex held, at every open, so that a program reopening a
// node thousands of times keeps the list short.
void KernelBox::ForgetClosed() {
  for (auto it = opened_in_.begin(); it != opened_in_.end();) {
    auto* client = const_cast<UMockdevIoctlClient*>(it->first);
    if (umockdev_ioctl_client_get_connected(client)) {
      ++it;
    } else {
      g_object_unref(client);
      it = opened_in_.erase(it);
    }
  }
}

bool KernelBox::Held(const std::string& node) {
  std::lock_guard<std::mutex> lock(mutex_);
  ForgetClosed();
  return std::any_of(opened_in_.begin(), opened_in_.end(),
                     [&](const auto& entry) { return entry.second.node == node; });
}

bool KernelBox::Current(const Slot& slot, UMockdevIoctlClient* client) const {
  const auto opened = opened_in_.find(client);
  return slot.present && slot.appearance != 0 && opened != opened_in_.end() &&
         opened->second.appearance == slot.appearance;
}

void KernelBox::OnConnected(UMockdevIoctlBase*, UMockdevIoctlClient* client, void* data) {
  auto& slot = *static_cast<Slot*>(data);
  slot.box->Connected(slot, client);
}

int KernelBox::HandleRead(UMockdevIoctlBase*, UMockdevIoctlClient* client, void* data) {
  auto& slot = *static_cast<Slot*>(data);
  slot.box->Read(slot, client);
  return TRUE;
}

int KernelBox::HandleWrite(UMockdevIoctlBase*, UMockdevIoctlClient* client, void* data) {
  auto& slot = *static_cast<Slot*>(data);
  slot.box->Write(slot, client);
  return TRUE;
}

// One input report per read, as much of it as the reader's buffer holds;
// EAGAIN when none is waiting (umockdev does not emulate poll(): the node
// always looks readable, and the library takes EAGAIN for "no report"); EIO once the
// device has left.
void KernelBox::Read(Slot& slot, UMockdevIoctlClient* client) {
  UMockdevIoctlData* buffer = umockdev_ioctl_client_get_arg(client);
  std::vector<std::uint8_t> answer;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    if (!Current(slot, client)) return Complete(client, -1, EIO);
    std::vector<std::uint8_t> request{static_cast<std::uint8_t>(vbox::Op::Read)};
    vbox::PutU32(request, slot.id);
    const auto reply = box_.Handle(request, vbox::Clock::now());
    if (reply) answer = reply->bytes;
  }
  if (answer.size() != 2 + hid::kReportSize || answer[1] == 0) return Complete(client, -1, EAGAIN);
  std::vector<std::uint8_t> report(options_.report_bytes, 0);
  std::copy_n(answer.begin() + 2, std::min(report.size(), hid::kReportSize), report.begin());
  const std::size_t length = std::min(report.size(), static_cast<std::size_t>(std::max(buffer->data_len, 0)));
  std::memcpy(buffer->data, report.data(), length);
  Complete(client, static_cast<long>(length));
}

// hidraw takes a leading report id; with id 0 (a device without numbered
// reports) the kernel leaves it out, otherwise it goes out as data. What goes
// out reaches the device as 64-byte packets, the last one filled with zeros.
void KernelBox::Write(Slot& slot, UMockdevIoctlClient* client) {
  UMockdevIoctlData* buffer = umockdev_ioctl_client_get_arg(client);
  const auto length = static_cast<std::size_t>(std::max(buffer->data_len, 0));
  if (length == 0) return Complete(client, -1, EINVAL);
  const std::uint8_t* out = buffer->data;
  const std::size_t skip = out[0] == 0 ? 1 : 0;
  vbox::Clock::time_point not_before = vbox::Clock::now();
  bool refused = false;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    if (!Current(slot, client)) return Complete(client, -1, ENODEV);
    for (std::size_t at = skip; at < length && !refused; at += hid::kReportSize) {
      std::vector<std::uint8_t> request{static_cast<std::uint8_t>(vbox::Op::Write)};
      vbox::PutU32(request, slot.id);
      request.resize(request.size() + hid::kReportSize, 0);
      std::copy_n(out + at, std::min(hid::kReportSize, length - at), request.end() - hid::kReportSize);
      const auto reply = box_.Handle(request, vbox::Clock::now());
      refused = !reply || reply->bytes.size() < 2 || reply->bytes[1] == 0;
      if (reply) not_before = std::max(not_before, reply->not_before);
    }
  }
  std::this_thread::sleep_until(not_before);
  if (refused) return Complete(client, -1, EIO);
  Complete(client, static_cast<long>(length));
}

// A node whose device has left answers no request (ENODEV), as on a kernel:
// a box unplugged between a program's open and its first request is seen so.
int KernelBox::HandleIoctl(UMockdevIoctlBase*, UMockdevIoctlClient* client, void* data) {
  auto& slot = *static_cast<Slot*>(data);
  {
    std::lock_guard<std::mutex> lock(slot.box->mutex_);
    if (!slot.box->Current(slot, client)) {
      Complete(client, -1, ENODEV);
      return TRUE;
    }
  }
  const auto [result, error] = AnswerIoctl(client, slot.device.pid);
  Complete(client, result, error);
  return TRUE;
}

}  // namespace kbox
