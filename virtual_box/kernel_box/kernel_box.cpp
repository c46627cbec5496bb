#include "virtual_box/kernel_box/kernel_box.h"

#include <umockdev.h>

#include <algorithm>
#include <filesystem>
#include <sstream>

#include "contracts/presence_line.h"

namespace kbox {
namespace {

// As many hidraw devices as the kernel has numbers for.
constexpr unsigned kHidrawNumbers = 64;

// A signal handler as GLib takes it (through a plain function pointer, which
// compilers accept as a cast between function types).
template <typename Result>
GCallback Callback(Result (*handler)(UMockdevIoctlBase*, UMockdevIoctlClient*, void*)) {
  return reinterpret_cast<GCallback>(reinterpret_cast<void (*)()>(handler));
}

}  // namespace

std::unique_ptr<KernelBox> KernelBox::Create(const KernelOptions& options, std::string description_file_text,
                                             std::string& error) {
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
    slots_.back()->device = device;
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
  const std::optional<contracts::Presence> presence = contracts::ParsePresenceLine(line);
  if (!presence) return;
  for (auto& slot : slots_) {
    const bool arrival = presence->arrival;
    const bool match = arrival ? !slot->present && slot->device.pid == presence->pid &&
                                     slot->device.product == presence->product
                               : slot->present && slot->id == presence->id;
    if (!match) continue;
    slot->present = arrival;
    slot->id = presence->id;
    changes_.push_back({slot.get(), arrival});
    return;
  }
}

void KernelBox::Plug(Slot& slot) {
  if (slot.plugged) Unplug(slot, true);
  Appearance appearance;
  appearance.pid = slot.device.pid;
  appearance.product = slot.device.product;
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

}  // namespace kbox
