// usb_kernel_box's description of a device and its command line.
#include <gtest/gtest.h>

#include "tests/fakes/temp_folder.h"
#include "virtual_box/kernel_box/description.h"
#include "virtual_box/kernel_box/kernel_options.h"

namespace kbox {
namespace {

// Read once, while the program's globals are set up, and shared unchanged by the tests that need
// the shipped text.
const std::string kDescriptionFile = testing_support::ReadFile(CONTROL_BOX_DESCRIPTION);

// The shipped description, as the library's listing and box_update's monitor
// read it: four devices from the USB device down to hidraw, the node, and
// the fields that name the product.
TEST(KernelBoxDescription, FillsTheShippedDescriptionForEachAppearance) {
  Appearance appearance;
  appearance.pid = 0x572B;
  appearance.product = "F HID-2 Bootloader";
  appearance.port = 2;
  appearance.hid_seq = 0x1A;
  appearance.hidraw = 3;
  std::string error;
  const auto description = Describe(kDescriptionFile, appearance, error);
  ASSERT_TRUE(description) << error;
  // The appearance shows up in the paths: port 2 makes "1-2", hid_seq 0x1A makes the four-digit
  // suffix ".001A", and hidraw 3 names both the class device and the node.
  const std::string usb = "/sys/devices/pci0000:00/0000:00:14.0/usb1/1-2";
  const std::string hid = usb + "/1-2:1.0/0003:0483:572B.001A";
  // Asserted, not just expected, because the checks below index all four devices.
  ASSERT_EQ(description->devices.size(), 4u);
  EXPECT_EQ(description->devices[0].path, usb);
  EXPECT_EQ(description->devices[2].path, hid);
  EXPECT_EQ(description->devices[3].path, hid + "/hidraw/hidraw3");
  // Drivers: usb, usbhid and hid-generic bind; the hidraw class device has none.
  EXPECT_TRUE(description->devices[0].bound && description->devices[1].bound &&
              description->devices[2].bound);
  EXPECT_FALSE(description->devices[3].bound);
  EXPECT_EQ(description->node, "/dev/hidraw3");
  EXPECT_EQ(description->text.rfind("P: ", 0), 0u) << "umockdev wants a device first";
  // The same product id has to appear in several spellings: lower-case hex in idProduct and
  // PRODUCT, eight upper-case digits in HID_ID, and low byte first in the descriptors, where
  // 0x572B reads 2b57 and the vendor 0x0483 reads 8304.
  for (const char* line :
       {"A: idProduct=572b\n", "E: PRODUCT=483/572b/200\n", "A: product=F HID-2 Bootloader\n",
        "E: HID_ID=0003:00000483:0000572B\n", "E: HID_UNIQ=\n", "L: device=../../../0003:0483:572B.001A\n",
        "H: descriptors=12010002000000408304"
        "2b57"}) {
    EXPECT_NE(description->text.find(line), std::string::npos) << line;
  }
  // An @ left in the text would be a field that was not filled in, and a line starting with # a
  // comment that was not removed.
  EXPECT_EQ(description->text.find('@'), std::string::npos);
  EXPECT_EQ(description->text.find("\n#"), std::string::npos);
}

TEST(KernelBoxDescription, ProductStringsStayOnTheirLineAndUnknownFieldsAreRefused) {
  Appearance appearance;
  // Each line of a description is a record of its own, so the line end in the name must become a
  // blank or the rest would be read as a new record. The backslash comes out doubled.
  appearance.product = "two\nlines \\ and more";
  std::string error;
  const auto description =
      Describe("P: /devices/x\nA: product=@PRODUCT@\nN: hidraw@HIDRAW@=00\n", appearance, error);
  ASSERT_TRUE(description) << error;
  EXPECT_EQ(description->text, "P: /devices/x\nA: product=two lines \\\\ and more\nN: hidraw0=00\n");

  EXPECT_FALSE(Describe("P: /devices/x\nA: a=@NOPE@\nN: hidraw0=00\n", appearance, error));
  // The refusal must name the unknown field, so that whoever edits a description can find it.
  EXPECT_NE(error.find("@NOPE@"), std::string::npos) << error;
  EXPECT_FALSE(Describe("P: /devices/x\nA: a=b\n", appearance, error)) << "no node";
}

TEST(KernelBoxOptions, TakesTheVirtualBoxsBehaviourAndRefusesItsSocketOptions) {
  std::string error;
  const auto options =
      ParseKernelOptions({"--device", "572B:F HID-2 Bootloader", "--report-bytes", "100", "--vanish-after",
                          "3", "--arrive-when", "plug", "--", "./flash_loader", "--device"},
                         error);
  ASSERT_TRUE(options) << error;
  ASSERT_EQ(options->box.devices.size(), 1u);
  // The part of --device before the colon is the product id in hex; the rest, blanks included, is
  // the product string.
  EXPECT_EQ(options->box.devices[0].pid, 0x572B);
  EXPECT_EQ(options->box.behaviour.vanish_after_blocks, 3u);
  EXPECT_EQ(options->report_bytes, 100u);
  EXPECT_EQ(options->arrive_when, "plug");
  // The first "--" ends the box's own options. The "--device" after it belongs to the program and
  // must arrive there untouched.
  EXPECT_EQ(options->command, (std::vector<std::string>{"./flash_loader", "--device"}));

  // The first two rows are complete apart from an option this box does not take. The others have a
  // report size of zero, no "--", no command after it, and an unknown option.
  for (const auto& args : std::vector<std::vector<std::string>>{{"--port", "1", "--", "x"},
                                                                {"--events", "e", "--", "x"},
                                                                {"--report-bytes", "0", "--", "x"},
                                                                {"--go-ahead"},
                                                                {"--go-ahead", "--"},
                                                                {"--bogus", "--", "x"}}) {
    EXPECT_FALSE(ParseKernelOptions(args, error)) << args[0];
  }
}

}  // namespace
}  // namespace kbox
