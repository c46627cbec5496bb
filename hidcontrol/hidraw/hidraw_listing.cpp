/*
 * Finds the USB HID devices behind the hidraw nodes by reading sysfs through the port. Each class
 * entry is resolved to its real path, whose parents lead to the HID device and then to the USB
 * device. The ids found at both must agree, and the character device under /dev must match the
 * number if sysfs gives one. An entry that fails a check is left out and the listing goes on.
 * Product strings stay as read, apart from trimming; narrowing them is a separate step for the
 * caller.
 */
#include "hidcontrol/hidraw/hidraw_listing.h"

#include <charconv>
#include <string_view>

namespace hidcontrol {
namespace {

constexpr std::string_view kClassFolder = "/sys/class/hidraw";
constexpr std::uint32_t kBusUsb = 3;

bool IsHidrawName(std::string_view name) {
  constexpr std::string_view prefix = "hidraw";
  if (name.size() <= prefix.size() || name.size() > prefix.size() + 6 || !name.starts_with(prefix)) {
    return false;
  }
  return name.substr(prefix.size()).find_first_not_of("0123456789") == std::string_view::npos;
}

// Gives an empty string once no folder is left above, so chained calls on a short path end empty.
std::string Parent(const std::string& path) {
  const std::size_t slash = path.find_last_of('/');
  return slash == std::string::npos || slash == 0 ? std::string() : path.substr(0, slash);
}

std::string_view Trimmed(std::string_view text) {
  while (!text.empty() && (text.back() == '\n' || text.back() == '\r' || text.back() == ' ')) {
    text.remove_suffix(1);
  }
  return text;
}

std::optional<std::uint32_t> Hex(std::string_view text) {
  std::uint32_t value = 0;
  // from_chars stops at the first character it cannot use, so the end must be reached: "12g" is
  // refused, not read as 0x12. A value over 32 bits comes back as an error.
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value, 16);
  if (text.empty() || error != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

std::optional<std::uint16_t> Hex16(std::string_view text) {
  const auto value = Hex(Trimmed(text));
  if (!value || *value > 0xFFFF) return std::nullopt;
  return static_cast<std::uint16_t>(*value);
}

// HID_ID=BBBB:VVVVVVVV:PPPPPPPP in the HID device's uevent: the bus, then ids.
std::optional<DeviceIds> UsbIdsOfHid(std::string_view uevent) {
  constexpr std::string_view key = "HID_ID=";
  std::size_t at = 0;
  while (at < uevent.size()) {
    std::size_t end = uevent.find('\n', at);
    if (end == std::string_view::npos) end = uevent.size();
    const std::string_view line = uevent.substr(at, end - at);
    // Moved on before the key test, so that skipping a line still makes progress.
    at = end + 1;
    if (!line.starts_with(key)) continue;
    const std::string_view value = Trimmed(line.substr(key.size()));
    const std::size_t first = value.find(':');
    // Without a first colon the search starts at npos and finds nothing, so the one test below
    // covers both colons; npos + 1 would wrap to 0.
    const std::size_t second = value.find(':', first == std::string_view::npos ? first : first + 1);
    if (second == std::string_view::npos) return std::nullopt;
    const auto bus = Hex(value.substr(0, first));
    const auto vid = Hex(value.substr(first + 1, second - first - 1));
    const auto pid = Hex(value.substr(second + 1));
    // For example, 0003:00001234:0000ABCD passes as bus 3, vid 0x1234, pid 0xABCD.
    if (!bus || !vid || !pid || *bus != kBusUsb || *vid > 0xFFFF || *pid > 0xFFFF) return std::nullopt;
    return DeviceIds{static_cast<std::uint16_t>(*vid), static_cast<std::uint16_t>(*pid)};
  }
  return std::nullopt;
}

// The class entry leads to .../<usb device>/<interface>/<hid device>/hidraw/hidrawN.
std::optional<HidrawNode> NodeOf(SysfsPort& sysfs, const std::string& name) {
  const std::optional<std::string> raw = sysfs.Resolve(std::string(kClassFolder) + "/" + name);
  if (!raw) return std::nullopt;
  // Two steps up drop hidrawN and hidraw; two more drop the HID device and its interface.
  const std::string hid = Parent(Parent(*raw));
  const std::string usb_device = Parent(Parent(hid));
  if (usb_device.empty()) return std::nullopt;

  const std::optional<std::string> uevent = sysfs.Read(hid + "/uevent");
  const std::optional<DeviceIds> ids = uevent ? UsbIdsOfHid(*uevent) : std::nullopt;
  if (!ids) return std::nullopt;
  // Read before the ids that prove it, so that a string read after the
  // device left cannot pass for its own.
  std::optional<std::string> product = sysfs.Read(usb_device + "/product");
  const auto vid = sysfs.Read(usb_device + "/idVendor");
  const auto pid = sysfs.Read(usb_device + "/idProduct");
  // An id that does not parse leaves Hex16 empty, which equals no value, so it counts as a
  // mismatch.
  if (!vid || !pid || Hex16(*vid) != ids->vid || Hex16(*pid) != ids->pid) return std::nullopt;

  // A kernel always gives the node's number; an emulated sysfs may not, and
  // then a character device at the path has to do.
  const std::optional<std::string> number = sysfs.Read(*raw + "/dev");
  HidrawNode node{"/dev/" + name, *ids, product ? std::string(Trimmed(*product)) : std::string()};
  const std::optional<std::string> present = sysfs.CharDevice(node.path);
  // Comparing the numbers keeps out a /dev node of the same name that belongs to another device.
  if (!present || (number && Trimmed(*number) != *present)) return std::nullopt;
  return node;
}

}  // namespace

std::string NarrowUtf8(std::string_view text) {
  std::string out;
  std::size_t at = 0;
  while (at < text.size()) {
    const auto lead = static_cast<unsigned char>(text[at]);
    const std::size_t length = lead < 0x80           ? 1
                               : (lead >> 5) == 0x6  ? 2
                               : (lead >> 4) == 0xE  ? 3
                               : (lead >> 3) == 0x1E ? 4
                                                     : 0;
    bool whole = length != 0 && at + length <= text.size();
    // The mask keeps the lead byte's payload bits: C3 A9 gives 0x03, then (0x03 << 6) | 0x29 =
    // 0xE9.
    std::uint32_t code = length == 1 ? lead : lead & (0x7F >> length);
    for (std::size_t i = 1; whole && i < length; ++i) {
      const auto next = static_cast<unsigned char>(text[at + i]);
      whole = (next & 0xC0) == 0x80;
      code = (code << 6) | (next & 0x3F);
    }
    // A broken sequence costs one '?' and one byte, so decoding can pick up again at the next
    // valid lead byte.
    if (!whole) {
      out.push_back('?');
      ++at;
      continue;
    }
    // A valid character above 0xFF becomes a single '?', however many bytes it took.
    out.push_back(code <= 0xFF ? static_cast<char>(code) : '?');
    at += length;
  }
  return out;
}

std::vector<HidrawNode> ListHidrawNodes(SysfsPort& sysfs) {
  std::vector<HidrawNode> nodes;
  for (const std::string& name : sysfs.Entries(std::string(kClassFolder))) {
    if (!IsHidrawName(name)) continue;
    if (std::optional<HidrawNode> node = NodeOf(sysfs, name)) nodes.push_back(std::move(*node));
  }
  return nodes;
}

}  // namespace hidcontrol
