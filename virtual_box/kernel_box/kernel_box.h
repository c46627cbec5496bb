// The virtual control box as kernel devices: every device of the box is an
// emulated USB HID device in a umockdev testbed (sysfs entries, a /dev/hidrawN
// node, uevents), and the node is answered by the virtual box's bootloader.
// The testbed is seen by programs started afterwards from this process
// (UMOCKDEV_DIR) under umockdev's preload. Linux only.
#pragma once

#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "virtual_box/kernel_box/description.h"
#include "virtual_box/kernel_box/kernel_options.h"
#include "virtual_box/virtual_box.h"

struct _UMockdevTestbed;
struct _UMockdevIoctlBase;
struct _UMockdevIoctlClient;

namespace kbox {

class KernelBox {
 public:
  // Creates the testbed; `error` says why when it could not be made.
  static std::unique_ptr<KernelBox> Create(const KernelOptions& options, std::string description_file_text,
                                           std::string& error);
  // Unplugs whatever is still plugged in; the testbed folder goes with it.
  ~KernelBox();
  KernelBox(const KernelBox&) = delete;
  KernelBox& operator=(const KernelBox&) = delete;

  // Puts every device on the bus.
  void PlugIn();
  // Runs the box's clock (a finished device leaves and comes back) and carries
  // every arrival and removal into the testbed. Call often, from the thread
  // that made the box.
  void Service();
  // Ends transfers still under way and returns every transfer's result.
  std::vector<vbox::TransferResult> Finish();
  // The first error met while changing the testbed, empty when none.
  std::string TestbedError();

 private:
  struct Slot {
    KernelBox* box = nullptr;
    vbox::DeviceSpec device;
    bool present = false;  // on the virtual box's bus
    std::uint32_t id = 0;  // the virtual box's id of the present device
    _UMockdevIoctlBase* handler = nullptr;
    std::optional<Description> plugged;  // what the testbed holds for it
    std::string node;                    // where it is answered now, empty when away
    unsigned appearance = 0;             // which plugging-in this is, 0 when away
    unsigned hidraw = 0;
  };
  struct Change {
    Slot* slot;
    bool arrival;
  };

  KernelBox(const KernelOptions& options, std::string description_file_text);
  void OnPresence(const std::string& line);
  void Plug(Slot& slot);
  void Unplug(Slot& slot, bool announce);
  void ReleaseNode(std::string node);  // a copy: the name may be an element of attached_
  void Fail(const std::string& message);
  void Connected(Slot& slot, _UMockdevIoctlClient* client);
  bool Current(const Slot& slot, _UMockdevIoctlClient* client) const;
  void ForgetClosed();
  bool Held(const std::string& node);  // is the node open anywhere?

  static void OnConnected(_UMockdevIoctlBase*, _UMockdevIoctlClient* client, void* data);
  static int HandleRead(_UMockdevIoctlBase*, _UMockdevIoctlClient* client, void* data);
  static int HandleWrite(_UMockdevIoctlBase*, _UMockdevIoctlClient* client, void* data);
  static int HandleIoctl(_UMockdevIoctlBase*, _UMockdevIoctlClient* client, void* data);
  void Read(Slot& slot, _UMockdevIoctlClient* client);
  void Write(Slot& slot, _UMockdevIoctlClient* client);

  const KernelOptions& options_;
  const std::string description_file_text_;
  _UMockdevTestbed* testbed_ = nullptr;
  // Guards the box, the slots' presence and the queue: the device side runs
  // on umockdev's worker thread.
  std::mutex mutex_;
  vbox::VirtualBox box_;
  std::vector<std::unique_ptr<Slot>> slots_;
  std::vector<Change> changes_;
  std::set<unsigned> hidraw_in_use_;
  struct Opened {
    unsigned appearance = 0;  // of the device the node was opened for, 0: none
    std::string node;
  };
  std::map<const _UMockdevIoctlClient*, Opened> opened_in_;  // every open handle
  unsigned appearances_ = 0;
  std::set<std::string> attached_;  // nodes with a handler, present or left behind
  unsigned next_devnum_ = 2;
  unsigned next_hid_seq_ = 1;
  std::string error_;
};

}  // namespace kbox
