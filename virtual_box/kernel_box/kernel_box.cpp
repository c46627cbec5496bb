#include "virtual_box/kernel_box/kernel_box.h"

#include <linux/hidraw.h>
#include <sys/ioctl.h>
#include <umockdev.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <sstream>
#include <thread>
#include <utility>

#include "virtual_box/wire.h"

namespace kbox {
namespace {

// As many hidraw devices as the kernel has numbers for.
constexpr unsigned kHidrawNumbers = 64;

// Vendor-defined page: one 64-byte input and one 64-byte output report, no
// report ids, as the bootloader declares it.
constexpr std::uint8_t kReportDescriptor[] = {
    0x06, 0x00, 0xFF,  // Usage Page (vendor 0xFF00)
    0x09, 0x01,        // Usage (1)
    0xA1, 0x01,        // Collection (Application)
    0x09, 0x02,        //   Usage (2)
    0x15, 0x00,        //   Logical Minimum (0)
    0x26, 0xFF, 0x00,  //   Logical Maximum (255)
    0x75, 0x08,        //   Report Size (8)
    0x95, 0x40,        //   Report Count (64)
    0x81, 0x02,        //   Input (Data, Variable, Absolute)
    0x09, 0x03,        //   Usage (3)
    0x15, 0x00,        //   Logical Minimum (0)
    0x26, 0xFF, 0x00,  //   Logical Maximum (255)
    0x75, 0x08,        //   Report Size (8)
    0x95, 0x40,        //   Report Count (64)
    0x91, 0x02,        //   Output (Data, Variable, Absolute)
    0xC0,              // End Collection
};

// A signal handler as GLib takes it (through a plain function pointer, which
// compilers accept as a cast between function types).
template <typename Result>
GCallback Callback(Result (*handler)(UMockdevIoctlBase*, UMockdevIoctlClient*, void*)) {
  return reinterpret_cast<GCallback>(reinterpret_cast<void (*)()>(handler));
}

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

// The hidraw requests hidapi makes: the report descriptor's size and bytes,
// and the bus and ids. Anything else is no request of this device (ENOTTY).
std::pair<long, int> AnswerIoctl(UMockdevIoctlClient* client, std::uint16_t pid) {
  const unsigned long request = umockdev_ioctl_client_get_request(client);
  if (request == HIDIOCGRDESCSIZE) {
    DataPtr size = Resolve(client, sizeof(int));
    if (!size) return {-1, EFAULT};
    const int value = sizeof kReportDescriptor;
    std::memcpy(size->data, &value, sizeof value);
  } else if (request == HIDIOCGRDESC) {
    DataPtr descriptor = Resolve(client, sizeof(hidraw_report_descriptor));
    if (!descriptor) return {-1, EFAULT};
    auto* out = reinterpret_cast<hidraw_report_descriptor*>(descriptor->data);
    if (out->size > HID_MAX_DESCRIPTOR_SIZE) return {-1, EINVAL};
    std::memcpy(out->value, kReportDescriptor, std::min<std::size_t>(out->size, sizeof kReportDescriptor));
  } else if (request == HIDIOCGRAWINFO) {
    DataPtr info = Resolve(client, sizeof(hidraw_devinfo));
    if (!info) return {-1, EFAULT};
    hidraw_devinfo value{};
    value.bustype = 3;  // BUS_USB
    value.vendor = static_cast<__s16>(vbox::VirtualBox::kVendorId);
    value.product = static_cast<__s16>(pid);
    std::memcpy(info->data, &value, sizeof value);
  } else {
    return {-1, ENOTTY};
  }
  return {0, 0};
}

}  // namespace

std::unique_ptr<KernelBox> KernelBox::Create(const KernelOptions& options,
                                             std::string description_file_text, std::string& error) {
  std::unique_ptr<KernelBox> box(new KernelBox(options, std::move(description_file_text)));
  // A description that cannot be filled fails here rather than at the first arrival.
  Appearance probe;
  if (!Describe(box->description_file_text_, probe, error)) return nullptr;
  box->testbed_ = umockdev_testbed_new();
  if (box->testbed_ == nullptr) {
    error = "cannot create the umockdev testbed";
    return nullptr;
  }
  for (auto& slot : box->slots_) {
    slot->handler = umockdev_ioctl_base_new();
    g_signal_connect(slot->handler, "handle-read", Callback(&KernelBox::HandleRead), slot.get());
    g_signal_connect(slot->handler, "handle-write", Callback(&KernelBox::HandleWrite), slot.get());
    g_signal_connect(slot->handler, "handle-ioctl", Callback(&KernelBox::HandleIoctl), slot.get());
    g_signal_connect(slot->handler, "client-connected", Callback(&KernelBox::OnConnected), slot.get());
  }
  return box;
}

KernelBox::KernelBox(const KernelOptions& options, std::string description_file_text)
    : options_(options),
      description_file_text_(std::move(description_file_text)),
      box_(options.box.devices, options.box.behaviour) {
  for (const auto& device : options.box.devices) {
    slots_.push_back(std::make_unique<Slot>());
    slots_.back()->box = this;
    slots_.back()->spec = device;
  }
  box_.on_presence = [this](const std::string& line) { OnPresence(line); };
}

KernelBox::~KernelBox() {
  // Nobody listens any more: the devices go without uevents.
  for (auto& slot : slots_) {
    if (slot->plugged) Unplug(*slot, false);
  }
  while (!attached_.empty()) ReleaseNode(*attached_.begin());
  for (const auto& [client, opened] : opened_in_) g_object_unref(const_cast<UMockdevIoctlClient*>(client));
  for (auto& slot : slots_) {
    if (slot->handler != nullptr) g_object_unref(slot->handler);
  }
  if (testbed_ != nullptr) g_object_unref(testbed_);
}

void KernelBox::PlugIn() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    box_.PowerOn();
  }
  Service();
}

void KernelBox::Service() {
  std::vector<Change> changes;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    box_.Tick(vbox::Clock::now());
    changes.swap(changes_);
  }
  for (const Change& change : changes) {
    if (change.arrival) {
      Plug(*change.slot);
    } else {
      Unplug(*change.slot, true);
    }
  }
}

std::vector<vbox::TransferResult> KernelBox::Finish() {
  std::lock_guard<std::mutex> lock(mutex_);
  box_.Finish();
  return box_.results();
}

std::string KernelBox::TestbedError() {
  std::lock_guard<std::mutex> lock(mutex_);
  return error_;
}

void KernelBox::Fail(const std::string& message) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (error_.empty()) error_ = message;
}

// Called by the virtual box, with the mutex held, whenever a device arrives
// or leaves: "arrive <id> <pid> <product>" or "leave <id> <pid>". The slot
// answers (or fails) at once; the testbed follows in Service.
void KernelBox::OnPresence(const std::string& line) {
  std::istringstream in(line);
  std::string what;
  std::uint32_t id = 0;
  std::string pid_text;
  in >> what >> id >> pid_text;
  const auto pid = static_cast<std::uint16_t>(std::stoul(pid_text, nullptr, 16));
  std::string product;
  std::getline(in >> std::ws, product);
  for (auto& slot : slots_) {
    const bool arrival = what == "arrive";
    const bool match = arrival ? !slot->present && slot->spec.pid == pid && slot->spec.product == product
                               : slot->present && slot->id == id;
    if (!match) continue;
    slot->present = arrival;
    slot->id = id;
    changes_.push_back({slot.get(), arrival});
    return;
  }
}

void KernelBox::Plug(Slot& slot) {
  if (slot.plugged) Unplug(slot, true);
  Appearance appearance;
  appearance.pid = slot.spec.pid;
  appearance.product = slot.spec.product;
  for (std::size_t i = 0; i < slots_.size(); ++i) {
    if (slots_[i].get() == &slot) appearance.port = static_cast<unsigned>(i) + 1;
  }
  appearance.devnum = next_devnum_++;
  appearance.hid_seq = next_hid_seq_++;
  // The lowest hidraw number that no device has and no open handle holds:
  // the kernel frees a departed device's number only when its last handle
  // is closed.
  std::optional<Description> description;
  for (unsigned minor = 0; !description; ++minor) {
    if (minor == kHidrawNumbers) return Fail("every hidraw number is taken or held open");
    if (hidraw_in_use_.count(minor) != 0) continue;
    appearance.hidraw = minor;
    std::string error;
    description = Describe(description_file_text_, appearance, error);
    if (!description) return Fail(error);
    if (Held(description->node)) description.reset();
  }
  const unsigned minor = appearance.hidraw;
  ReleaseNode(description->node);
  GError* gerror = nullptr;
  // Adding sends an "add" uevent for every device, parents first.
  if (!umockdev_testbed_add_from_string(testbed_, description->text.c_str(), &gerror) ||
      !umockdev_testbed_attach_ioctl(testbed_, description->node.c_str(), slot.handler, &gerror)) {
    Fail(std::string("testbed: ") + (gerror != nullptr ? gerror->message : "?"));
    g_clear_error(&gerror);
    return;
  }
  attached_.insert(description->node);
  hidraw_in_use_.insert(minor);
  {
    std::lock_guard<std::mutex> lock(mutex_);
    slot.node = description->node;
    slot.appearance = ++appearances_;
  }
  slot.hidraw = minor;
  slot.plugged = std::move(description);
  // Drivers bind from the inside out; the USB device's "bind" is what tells a
  // watcher that the device can be used.
  for (auto it = slot.plugged->devices.rbegin(); it != slot.plugged->devices.rend(); ++it) {
    if (it->bound) umockdev_testbed_uevent(testbed_, it->path.c_str(), "bind");
  }
}

void KernelBox::Unplug(Slot& slot, bool announce) {
  if (!slot.plugged) return;
  const Description& plugged = *slot.plugged;
  if (announce) {
    for (auto it = plugged.devices.rbegin(); it != plugged.devices.rend(); ++it) {
      if (it->bound) umockdev_testbed_uevent(testbed_, it->path.c_str(), "unbind");
      umockdev_testbed_uevent(testbed_, it->path.c_str(), "remove");
    }
  }
  // One by one from the leaf: removing a parent takes the children's folders
  // but leaves their class links behind.
  for (auto it = plugged.devices.rbegin(); it != plugged.devices.rend(); ++it) {
    umockdev_testbed_remove_device(testbed_, it->path.c_str());
  }
  // The node stays, answering every read and write with an error, until a
  // device takes its number again: umockdev's preload leaks a descriptor on
  // every failed open() of a /dev path and aborts the process after some
  // fifty, and a library that reopens a vanished device on each call makes
  // thousands. (A kernel removes the node; an open then fails.)
  {
    std::lock_guard<std::mutex> lock(mutex_);
    slot.node.clear();
    slot.appearance = 0;
  }
  hidraw_in_use_.erase(slot.hidraw);
  slot.plugged.reset();
}

// Frees a node name for a new device: the handler of the one before goes,
// and so does the node umockdev made for it.
void KernelBox::ReleaseNode(std::string node) {
  if (attached_.erase(node) == 0) return;
  umockdev_testbed_detach_ioctl(testbed_, node.c_str(), nullptr);
  gchar* root = umockdev_testbed_get_root_dir(testbed_);
  std::error_code ignored;
  std::filesystem::remove(std::filesystem::path(root) / node.substr(1), ignored);
  g_free(root);
}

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
// EAGAIN when none is waiting (hidapi opens the node non-blocking), EIO once
// the device has left (the node is still open).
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
  if (answer.size() != 2 + vbox::kReportBytes || answer[1] == 0) return Complete(client, -1, EAGAIN);
  std::vector<std::uint8_t> report(options_.report_bytes, 0);
  std::copy_n(answer.begin() + 2, std::min(report.size(), vbox::kReportBytes), report.begin());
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
    for (std::size_t at = skip; at < length && !refused; at += vbox::kReportBytes) {
      std::vector<std::uint8_t> request{static_cast<std::uint8_t>(vbox::Op::Write)};
      vbox::PutU32(request, slot.id);
      request.resize(request.size() + vbox::kReportBytes, 0);
      std::copy_n(out + at, std::min(vbox::kReportBytes, length - at), request.end() - vbox::kReportBytes);
      const auto reply = box_.Handle(request, vbox::Clock::now());
      refused = !reply || reply->bytes.size() < 2 || reply->bytes[1] == 0;
      if (reply) not_before = std::max(not_before, reply->not_before);
    }
  }
  std::this_thread::sleep_until(not_before);
  if (refused) return Complete(client, -1, EIO);
  Complete(client, static_cast<long>(length));
}

// Answered on every node of the slot, a vanished device's too: hidapi 0.13
// (Debian 12) uses freed memory when a descriptor request fails, and a
// kernel never fails one on a node that opened.
int KernelBox::HandleIoctl(UMockdevIoctlBase*, UMockdevIoctlClient* client, void* data) {
  const auto& slot = *static_cast<Slot*>(data);
  const auto [result, error] = AnswerIoctl(client, slot.spec.pid);
  Complete(client, result, error);
  return TRUE;
}

}  // namespace kbox
