// Where box_update hears of USB devices on Linux, inside the Qt event loop:
//
// - UdevSource: udev's monitor of the "usb" subsystem ("usb_device" only),
//   read when its socket is readable (QSocketNotifier). A device arrives when
//   it is bound (its interfaces, the HID one included, are set up by then)
//   and leaves when it is removed.
// - VirtualBoxSource: the virtual control box's presence file in `_tmp_`
//   (contracts/presence_line.h, appended by the box), polled every kPollMs. Lines are announced
//   one poll after they were read, so the box, which writes a line before it
//   answers on the new device, is reachable by then.
//
// Each source describes the device (usb_description.h) and hands the monitor
// that description as a separate event of the loop, so that a handler that
// runs a nested loop (a script, a message box) never keeps a later
// notification from being read. A description is kept from arrival to
// removal, so both carry the same text. Nothing but the files in `_tmp_` and the system's own
// devices decides what is heard: no options, no environment.
#pragma once

#include <libudev.h>

#include <QObject>
#include <QSocketNotifier>
#include <QTimer>
#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "box_update/ports/device_change_source.h"
#include "box_update/usb_names/usb_description.h"
#include "contracts/presence_line.h"
#include "platform/owned.h"

namespace box_update::qt {

// Posts one notification to the monitor as its own event of the loop.
class Announcer {
 public:
  explicit Announcer(QObject& context) : context_(context) {}
  void Attach(DeviceChangeSink& monitor) { monitor_ = &monitor; }
  void Arrival(const usb_names::UsbDevice& device);
  void Removal(const usb_names::UsbDevice& device);

 private:
  void Post(bool arrival, const usb_names::UsbDevice& device);
  QObject& context_;
  DeviceChangeSink* monitor_ = nullptr;
};

class UdevSource final : public QObject {
 public:
  UdevSource();
  ~UdevSource() override;
  UdevSource(const UdevSource&) = delete;
  UdevSource& operator=(const UdevSource&) = delete;

  // False when udev cannot be reached (no udev daemon): no device is heard then.
  bool Start(DeviceChangeSink& monitor);

 private:
  void ReadEvents();
  void Remember(udev_device* device);
  usb_names::UsbDevice Describe(udev_device* device) const;

  Announcer announcer_;
  // Freed in the reverse order: the notifier, the monitor, then udev.
  platform::Owned<udev*, udev_unref> udev_;
  platform::Owned<udev_monitor*, udev_monitor_unref> monitor_;
  std::unique_ptr<QSocketNotifier> notifier_;
  std::map<std::string, usb_names::UsbDevice> present_;  // by devpath
};

class VirtualBoxSource final : public QObject {
 public:
  static constexpr int kPollMs = 100;

  // `folder` is `_tmp_`; events already in the file are history, not news.
  explicit VirtualBoxSource(std::filesystem::path folder);
  // Attach, then Poll every kPollMs.
  void Start(DeviceChangeSink& monitor);
  void Attach(DeviceChangeSink& monitor) { announcer_.Attach(monitor); }
  // Announces what the previous poll read, then reads what is new.
  void Poll();

 private:
  Announcer announcer_;
  std::filesystem::path file_;
  std::uintmax_t offset_ = 0;
  std::string partial_;                       // a line not yet ended
  std::vector<contracts::Presence> waiting_;  // read at the last poll
  QTimer timer_;
};

// Both sources behind the monitor's one DeviceChangeSource.
class LinuxDeviceSources final : public DeviceChangeSource {
 public:
  // Called by the window's creation steps, with `_tmp_` as working directory.
  void Attach(DeviceChangeSink& monitor) override;

 private:
  std::unique_ptr<UdevSource> udev_;
  std::unique_ptr<VirtualBoxSource> virtual_box_;
};

}  // namespace box_update::qt
