// Which hidraw nodes the Linux library offers, over a sysfs in memory: a
// device that is leaving (some of its records already gone, its node gone,
// its USB folder answering with the root hub's) is never offered, and an
// offered node carries the strings of its own device.
#include "hidcontrol/hidraw/hidraw_listing.h"

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <string>
#include <vector>

namespace {

using hidcontrol::HidrawNode;

// The three paths nest as sysfs nests them: the USB device 1-1, its interface 1-1:1.0, the HID
// device, then hidraw/hidraw0. kRaw is built from kHid, so their order of definition matters.
constexpr const char* kUsb = "/sys/devices/pci0000:00/dummy_hcd.0/usb1/1-1";
const std::string kHid = std::string(kUsb) + "/1-1:1.0/0003:0483:572A.0001";
const std::string kRaw = kHid + "/hidraw/hidraw0";

// Starts out describing one complete device, with records that agree with each other. A test gets
// its case by removing or changing entries in the public maps before it calls ListHidrawNodes.
class MemorySysfs final : public hidcontrol::SysfsPort {
 public:
  std::vector<std::string> Entries(const std::string& folder) override {
    return folder == "/sys/class/hidraw" ? entries : std::vector<std::string>{};
  }
  std::optional<std::string> Resolve(const std::string& link) override { return Find(links, link); }
  std::optional<std::string> Read(const std::string& file) override { return Find(files, file); }
  std::optional<std::string> CharDevice(const std::string& node) override { return Find(nodes, node); }

  std::vector<std::string> entries{"hidraw0"};
  std::map<std::string, std::string> links{{"/sys/class/hidraw/hidraw0", kRaw}};
  // Values end in a newline, as sysfs gives them. The ids also differ in form between records:
  // uevent has 0000572A where idProduct has 572a, so they must be compared as numbers and not as
  // text.
  std::map<std::string, std::string> files{
      {kHid + "/uevent",
       "DRIVER=hid-generic\nHID_ID=0003:00000483:0000572A\nHID_NAME=Box F HID Bootloader\n"},
      {std::string(kUsb) + "/idVendor", "0483\n"},
      {std::string(kUsb) + "/idProduct", "572a\n"},
      {std::string(kUsb) + "/product", "F HID Bootloader\n"},
      {kRaw + "/dev", "243:0\n"}};
  // The same device number as in the dev file under kRaw, but without its newline. This match ties
  // the /dev node to the sysfs entry.
  std::map<std::string, std::string> nodes{{"/dev/hidraw0", "243:0"}};

 private:
  // An absent key gives nullopt, which stands for a missing file or link and differs from a file
  // that is there but empty.
  static std::optional<std::string> Find(const std::map<std::string, std::string>& in,
                                         const std::string& key) {
    const auto found = in.find(key);
    if (found == in.end()) return std::nullopt;
    return found->second;
  }
};

TEST(HidrawListing, ABoxThatIsWholeIsListedWithItsOwnIdsAndString) {
  MemorySysfs sysfs;
  const std::vector<HidrawNode> nodes = hidcontrol::ListHidrawNodes(sysfs);
  ASSERT_EQ(nodes.size(), 1u);
  EXPECT_EQ(nodes[0].path, "/dev/hidraw0");
  EXPECT_EQ(nodes[0].ids.vid, 0x0483);
  EXPECT_EQ(nodes[0].ids.pid, 0x572A);
  // The string comes from the USB folder's product file. The uevent's HID_NAME has "Box " in front
  // and would fail here.
  EXPECT_EQ(nodes[0].product, "F HID Bootloader");
}

TEST(HidrawListing, ADeviceInAnyStateOfLeavingIsNotListed) {
  const std::string usb = kUsb;
  // Every change breaks one link in the chain from class entry to node, and any one break must be
  // enough to drop the device.
  const std::vector<std::pair<const char*, std::function<void(MemorySysfs&)>>> cases = {
      {"the class entry leads nowhere", [](MemorySysfs& s) { s.links.clear(); }},
      {"the HID device's uevent is gone", [](MemorySysfs& s) { s.files.erase(kHid + "/uevent"); }},
      {"the uevent has no ids", [](MemorySysfs& s) { s.files[kHid + "/uevent"] = "DRIVER=hid-generic\n"; }},
      {"the USB device's ids are gone", [&](MemorySysfs& s) { s.files.erase(usb + "/idVendor"); }},
      // The folder above answers: the root hub's ids and string.
      {"the USB folder is another device's",
       [&](MemorySysfs& s) {
         // The uevent still says 0483:572A while the folder now says 1d6b:0002, so the
         // disagreement has to be noticed. Otherwise the node would be offered with the hub's
         // string.
         s.files[usb + "/idVendor"] = "1d6b\n";
         s.files[usb + "/idProduct"] = "0002\n";
         s.files[usb + "/product"] = "Dummy host controller\n";
       }},
      {"the node is gone", [](MemorySysfs& s) { s.nodes.clear(); }},
      {"the node is another device's", [](MemorySysfs& s) { s.nodes["/dev/hidraw0"] = "243:1"; }},
      {"a Bluetooth device",
       [](MemorySysfs& s) { s.files[kHid + "/uevent"] = "HID_ID=0005:00000483:0000572A\n"; }},
      {"not a hidraw entry", [](MemorySysfs& s) { s.entries = {"hidraw0x"}; }},
  };
  for (const auto& [name, change] : cases) {
    SCOPED_TRACE(name);
    // A fresh sysfs for each case keeps one case's damage out of the next.
    MemorySysfs sysfs;
    change(sysfs);
    EXPECT_TRUE(hidcontrol::ListHidrawNodes(sysfs).empty());
  }
}

TEST(HidrawListing, ADeviceWithoutAProductStringIsListedWithAnEmptyOne) {
  MemorySysfs sysfs;
  // The string is the one record that may be missing: ids and node still identify the device.
  sysfs.files.erase(std::string(kUsb) + "/product");
  const std::vector<HidrawNode> nodes = hidcontrol::ListHidrawNodes(sysfs);
  ASSERT_EQ(nodes.size(), 1u);
  EXPECT_EQ(nodes[0].product, "");
}

TEST(HidrawListing, Utf8IsNarrowedTo8Bits) {
  // Two bytes C3 BC become the single byte FC. A character above U+00FF gives one question mark
  // however many bytes it took, so E2 82 AC is one and not three. The literals are split before
  // the "e" because a hex escape would take that letter as another digit.
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"F HID Bootloader", "F HID Bootloader"},
      {"Gr\xC3\xBC\xC3\x9F"
       "e",
       "Gr\xFC\xDF"
       "e"},                        // U+00FC U+00DF fit
      {"\xE2\x82\xAC 1", "? 1"},    // U+20AC does not
      {"\xF0\x9F\x98\x80!", "?!"},  // nor U+1F600
      {"a\xC3", "a?"},              // cut inside a character
      {"\x80x", "?x"},              // a continuation byte alone
  };
  for (const auto& [utf8, narrow] : cases) EXPECT_EQ(hidcontrol::NarrowUtf8(utf8), narrow) << utf8;
}

}  // namespace
