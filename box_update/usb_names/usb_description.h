// How a USB device that Linux reports is described to the USB monitor, which
// was made for the Windows device notifications: each device gets the
// interface name Windows would send and the "DeviceDesc" text Windows' driver
// setup files would store for it, so that the window's device classes hold
// (a HID device is a HID device, a USB serial adapter a serial one).
//
// Portable: plain values in, texts out. The udev and virtual-box sources use it.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "box_update/portable/memory_registry.h"
#include "contracts/presence_line.h"

namespace box_update::usb_names {

struct InterfaceClass {
  std::uint8_t klass = 0, subclass = 0, protocol = 0;
  bool operator==(const InterfaceClass&) const = default;
};

struct UsbDevice {
  std::uint16_t vendor = 0;
  std::uint16_t product = 0;
  std::uint8_t device_class = 0;
  std::vector<InterfaceClass> interfaces;
  std::string instance;  // serial number or bus position; made safe by InterfaceName
};

// udev's ID_USB_INTERFACES, e.g. ":030102:030000:"; malformed entries are skipped.
std::vector<InterfaceClass> ParseInterfaceList(std::string_view text);
// The interface descriptors inside a device's raw descriptors (sysfs
// "descriptors"); stops at the first malformed descriptor.
std::vector<InterfaceClass> InterfacesFromDescriptors(std::string_view bytes);
// udev's PRODUCT property, "483/572a/200": vendor and product, hex.
bool ParseProductProperty(std::string_view text, std::uint16_t& vendor, std::uint16_t& product);

// The DeviceDesc text, in the form "@<inf>,%<key>%;<name>".
std::string DeviceDescription(const UsbDevice& device);

// "\\?\USB#VID_0483&PID_572A#<instance>#{A5DCBF10-6530-11D2-901F-00C04FB951ED}".
// The instance keeps letters, digits, '&', '-', '.' and '_'; anything else
// (a '#' would split the name, a '[' would be a bad mask) becomes '_'.
std::string InterfaceName(const UsbDevice& device);

// Stores the description where the monitor looks it up (the device's key under
// the USB enumeration key) and returns the interface name to announce.
std::string Register(MemoryRegistry& registry, const UsbDevice& device);

// The virtual box's bootloader as a USB device: a HID device of ST's vendor id.
UsbDevice VirtualBoxDevice(const contracts::Presence& presence);

}  // namespace box_update::usb_names
