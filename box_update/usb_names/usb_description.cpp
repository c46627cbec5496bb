/*
 * Turns what is known of a USB device into one registry-style text. ParseInterfaceList and
 * InterfacesFromDescriptors produce the same kind of interface list, one from text and one from
 * raw bytes, and ParseProductProperty supplies the ids. DeviceDescription then tests the vendor,
 * device class and interfaces of a UsbDevice and joins one text for each kind that matches.
 * Nothing is kept between calls; bad input shows as a shorter list or a false result.
 */
#include "box_update/usb_names/usb_description.h"

#include <algorithm>
#include <array>
#include <charconv>

#include "contracts/bootloaders.h"

namespace box_update::usb_names {
namespace {

constexpr std::uint8_t kClassCdc = 0x02;
constexpr std::uint8_t kClassHid = 0x03;
constexpr std::uint8_t kClassMassStorage = 0x08;
constexpr std::uint8_t kClassHub = 0x09;
constexpr std::uint8_t kClassCdcData = 0x0A;

struct SerialChip {
  std::uint16_t vendor;
  const char* name;
};
// Serial adapters whose chips speak a vendor protocol instead of CDC.
constexpr std::array<SerialChip, 4> kSerialChips = {
    {{0x0403, "FT232"}, {0x067B, "PL2303"}, {0x10C4, "CP210x"}, {0x1A86, "CH340"}}};

// True only when the whole text is hex digits that fit T; empty text and a "0x" prefix fail. On
// failure the value may still have changed: "57g2" stores 0x57 and returns false.
template <typename T>
bool ParseHex(std::string_view text, T& value) {
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value, 16);
  return error == std::errc() && end == text.data() + text.size();
}

bool HasInterface(const UsbDevice& device, std::uint8_t klass) {
  return std::any_of(device.interfaces.begin(), device.interfaces.end(),
                     [klass](const InterfaceClass& i) { return i.klass == klass; });
}

}  // namespace

std::vector<InterfaceClass> ParseInterfaceList(std::string_view text) {
  std::vector<InterfaceClass> list;
  std::size_t start = 0;
  while (start < text.size()) {
    // ":030102:030000:" gives an empty entry first, which the length test drops, then {3,1,2} and
    // {3,0,0}; the last colon puts start at 15, the text's size, and the loop ends.
    std::size_t end = text.find(':', start);
    if (end == std::string_view::npos) end = text.size();
    const std::string_view entry = text.substr(start, end - start);
    InterfaceClass parsed;
    if (entry.size() == 6 && ParseHex(entry.substr(0, 2), parsed.klass) &&
        ParseHex(entry.substr(2, 2), parsed.subclass) && ParseHex(entry.substr(4, 2), parsed.protocol)) {
      list.push_back(parsed);
    }
    start = end + 1;
  }
  return list;
}

std::vector<InterfaceClass> InterfacesFromDescriptors(std::string_view bytes) {
  constexpr std::uint8_t kInterfaceDescriptor = 4;
  std::vector<InterfaceClass> list;
  std::size_t at = 0;
  while (at + 2 <= bytes.size()) {
    const auto length = static_cast<std::uint8_t>(bytes[at]);
    // A length below 2 cannot cover the length and type bytes, and 0 would keep the loop in place
    // for good. What was found before the break is still returned.
    if (length < 2 || at + length > bytes.size()) break;
    // Class, subclass and protocol are bytes 5 to 7, so the descriptor must be at least 8 long.
    // The casts keep bytes above 0x7F from turning negative where char is signed.
    if (static_cast<std::uint8_t>(bytes[at + 1]) == kInterfaceDescriptor && length >= 8) {
      InterfaceClass parsed{static_cast<std::uint8_t>(bytes[at + 5]),
                            static_cast<std::uint8_t>(bytes[at + 6]),
                            static_cast<std::uint8_t>(bytes[at + 7])};
      // Alternate settings of an interface have descriptors of their own, often with the same
      // three values; such repeats are listed once.
      if (std::find(list.begin(), list.end(), parsed) == list.end()) list.push_back(parsed);
    }
    at += length;
  }
  return list;
}

bool ParseProductProperty(std::string_view text, std::uint16_t& vendor, std::uint16_t& product) {
  const std::size_t first = text.find('/');
  if (first == std::string_view::npos) return false;
  std::size_t second = text.find('/', first + 1);
  // The part after the product is optional: in "483/572a/200" the product is the four characters
  // between the slashes, in "483/572a" it runs to the end.
  if (second == std::string_view::npos) second = text.size();
  // The vendor is parsed first, so it can be overwritten even when a bad product makes the result
  // false.
  return ParseHex(text.substr(0, first), vendor) &&
         ParseHex(text.substr(first + 1, second - first - 1), product);
}

// The tests are independent, not alternatives: a device with HID and mass storage interfaces gets
// both texts, HID first, with " | " between them. The generic text is used only when no test held.
std::string DeviceDescription(const UsbDevice& device) {
  std::vector<std::string> parts;
  if (HasInterface(device, kClassHid)) parts.emplace_back("@input.inf,%hid.devicedesc%;USB Input Device");
  if (device.device_class == kClassCdc || HasInterface(device, kClassCdc) ||
      HasInterface(device, kClassCdcData)) {
    parts.emplace_back(device.vendor == contracts::kVendorId
                           ? "@usbser.inf,%usbserial.devicedesc%;STM Serial Port"
                           : "@usbser.inf,%usbserial.devicedesc%;USB Serial Device");
  }
  // The vendor id alone decides here, so a listed vendor's device that also has a CDC interface
  // gets two serial texts.
  for (const SerialChip& chip : kSerialChips) {
    if (chip.vendor == device.vendor) {
      parts.push_back(std::string("@oem.inf,%usbserial.devicedesc%;USB-SERIAL ") + chip.name);
    }
  }
  if (HasInterface(device, kClassMassStorage)) {
    parts.emplace_back("@usbstor.inf,%usbstor.devicedesc%;USB Mass Storage Device");
  }
  if (device.device_class == kClassHub || HasInterface(device, kClassHub)) {
    parts.emplace_back("@usbhub3.inf,%hub.devicedesc%;USB Hub");
  }
  if (parts.empty()) return "@usb.inf,%usb.genericdevicedesc%;USB Device";
  std::string joined = parts.front();
  for (std::size_t i = 1; i < parts.size(); ++i) joined += " | " + parts[i];
  return joined;
}

UsbDevice VirtualBoxDevice() {
  UsbDevice device;
  device.vendor = contracts::kVendorId;
  device.interfaces = {InterfaceClass{kClassHid, 0, 0}};
  return device;
}

}  // namespace box_update::usb_names
