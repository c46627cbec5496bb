/*
 * Builds a description text from a device's ids and interface classes, classifies that text again
 * and checks the HID, serial and STM serial flags that come out. The remaining tests cover the
 * parsers of three raw forms of such data: a colon-separated interface list, a slash-separated
 * product property and a run of binary descriptors. Their inputs are literals, so no hardware is
 * needed.
 */
#include "box_update/usb_names/usb_description.h"

#include <gtest/gtest.h>

#include "box_update/logic/unit1.h"

namespace {

using namespace box_update;
using namespace box_update::usb_names;

struct ClassCase {
  const char* name;
  UsbDevice device;
  bool hid, serial, stm_serial;
};

// GoogleTest finds this overload by argument-dependent lookup and prints the case's name on
// failure instead of a dump of its bytes.
void PrintTo(const ClassCase& c, std::ostream* os) { *os << c.name; }

class DeviceClassOnLinux : public testing::TestWithParam<ClassCase> {};

// The description must sort the device into the window's classes.
TEST_P(DeviceClassOnLinux, SortsTheDeviceAsWindowsWould) {
  const ClassCase& c = GetParam();
  const DeviceClasses classes = ClassifyDevice(DeviceDescription(c.device));
  EXPECT_EQ(classes.hid, c.hid);
  EXPECT_EQ(classes.serial, c.serial);
  EXPECT_EQ(classes.stm_serial, c.stm_serial);
}

// The STM flag needs both a serial interface and vendor 0x0483: CdcAdapter has the interfaces of
// StmVirtualComPort but another vendor, and Bootloader has the vendor but no serial interface.
// Ch340 is serial although its class is the vendor-specific 0xFF.
INSTANTIATE_TEST_SUITE_P(
    Devices, DeviceClassOnLinux,
    testing::Values(ClassCase{"Bootloader", {0x0483, 0, {{3, 0, 0}}}, true, false, false},
                    ClassCase{"Mouse", {0x046D, 0, {{3, 1, 2}}}, true, false, false},
                    ClassCase{"CdcAdapter", {0x2341, 2, {{2, 2, 1}, {10, 0, 0}}}, false, true, false},
                    ClassCase{"StmVirtualComPort", {0x0483, 0, {{2, 2, 1}, {10, 0, 0}}}, false, true, true},
                    ClassCase{"Ch340", {0x1A86, 0xFF, {{0xFF, 1, 2}}}, false, true, false},
                    ClassCase{
                        "HidAndSerialComposite", {0x0483, 0xEF, {{3, 0, 0}, {2, 2, 1}}}, true, true, true},
                    ClassCase{"Stick", {0x0781, 0, {{8, 6, 0x50}}}, false, false, false},
                    ClassCase{"Hub", {0x1D6B, 9, {{9, 0, 0}}}, false, false, false},
                    ClassCase{"NoInterfacesKnown", {0x1234, 0, {}}, false, false, false}),
    [](const testing::TestParamInfo<ClassCase>& param) { return std::string(param.param.name); });

TEST(UsbDescription, ReadsUdevInterfacesAndProduct) {
  // Six hex digits make one triple, so 0a0000 gives {10, 0, 0}. Parts that are empty, too short or
  // not hex are dropped without ending the list.
  EXPECT_EQ(ParseInterfaceList(":030102:0a0000:zz0000::0301:"),
            (std::vector<InterfaceClass>{{3, 1, 2}, {10, 0, 0}}));
  std::uint16_t vendor = 0, product = 0;
  // The parts are hex without a prefix: "483" is 0x0483, not decimal 483.
  EXPECT_TRUE(ParseProductProperty("483/572a/200", vendor, product));
  EXPECT_EQ(vendor, 0x0483);
  EXPECT_EQ(product, 0x572A);
  EXPECT_FALSE(ParseProductProperty("483", vendor, product));
  EXPECT_FALSE(ParseProductProperty("x/1/2", vendor, product));
}

TEST(UsbDescription, ReadsInterfacesFromRawDescriptors) {
  // Device descriptor, configuration, HID interface, HID descriptor, endpoint,
  // a second interface, then a descriptor that claims more bytes than remain.
  const std::string bytes = std::string("\x12\x01", 2) + std::string(16, '\0') +
                            std::string("\x09\x02\x29\x00\x02\x01\x00\x80\x32", 9) +
                            std::string("\x09\x04\x00\x00\x02\x03\x00\x00\x00", 9) +
                            std::string("\x09\x21\x11\x01\x00\x01\x22\x22\x00", 9) +
                            std::string("\x07\x05\x81\x03\x40\x00\x01", 7) +
                            std::string("\x09\x04\x01\x00\x01\x0a\x00\x00\x00", 9) +
                            std::string("\x09\x04\x02\x00", 4);
  // Byte 0 of a descriptor is its length, byte 1 its type; type 4 is an interface, with its class
  // triple at bytes 5 to 7. The last one claims nine bytes and has four, so it is left out while
  // the earlier ones stay.
  EXPECT_EQ(InterfacesFromDescriptors(bytes), (std::vector<InterfaceClass>{{3, 0, 0}, {10, 0, 0}}));
  // A length of zero would never move the walk forward, so it has to end there.
  EXPECT_TRUE(InterfacesFromDescriptors(std::string("\x00\x04", 2)).empty());
}

TEST(UsbDescription, TheVirtualBoxIsAHidDevice) {
  const UsbDevice device = VirtualBoxDevice();
  EXPECT_TRUE(ClassifyDevice(DeviceDescription(device)).hid);
}

}  // namespace
