// How a USB device that Linux reports is described to the window, whose
// device classes read the texts of Windows' device registry: each device gets
// the "DeviceDesc" text Windows' driver setup files would store for it, so
// that the classes hold (a HID device is a HID device, a USB serial adapter a
// serial one).
//
// Portable: plain values in, texts out. The udev and virtual-box sources use it.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace box_update::usb_names {

struct InterfaceClass {
  std::uint8_t klass = 0, subclass = 0, protocol = 0;
  bool operator==(const InterfaceClass&) const = default;
};

struct UsbDevice {
  std::uint16_t vendor = 0;
  std::uint8_t device_class = 0;
  std::vector<InterfaceClass> interfaces;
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

// The virtual box's bootloader as a USB device: a HID device of ST's vendor id.
UsbDevice VirtualBoxDevice();

}  // namespace box_update::usb_names
