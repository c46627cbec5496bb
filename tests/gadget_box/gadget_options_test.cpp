/*
 * Feeds argument lists to ParseGadgetOptions and checks where each value lands: in the gadget's
 * own fields, in the nested box options or in the command after "--". Refused lists must give no
 * options and leave a message that names the mistake.
 */
#include "virtual_box/gadget_box/gadget_options.h"

#include <gtest/gtest.h>

namespace gbox {
namespace {

std::optional<GadgetOptions> Parse(std::vector<std::string> args, std::string& error) {
  return ParseGadgetOptions(args, error);
}

TEST(GadgetOptions, OwnOptionsBoxOptionsAndProgram) {
  std::string error;
  // The list mixes gadget options with box options. The digits before the colon in the device text
  // are read as hexadecimal, so "572B" gives 0x572B, and what follows "--" becomes the command,
  // word for word.
  const auto options =
      Parse({"--udc", "fake_udc.", "--arrive-after-ms", "300", "--bounce-after-ms", "50", "--device",
             "572B:F HID-2 Bootloader", "--vanish-after", "3", "--", "./flash_loader", "fw.bin"},
            error);
  ASSERT_TRUE(options) << error;
  EXPECT_EQ(options->udc_prefix, "fake_udc.");
  EXPECT_EQ(options->arrive_after_ms, 300);
  EXPECT_EQ(options->bounce_after_ms, 50);
  ASSERT_EQ(options->box.devices.size(), 1u);
  EXPECT_EQ(options->box.devices[0].pid, 0x572B);
  EXPECT_EQ(options->box.behaviour.vanish_after_blocks, 3u);
  EXPECT_EQ(options->command, (std::vector<std::string>{"./flash_loader", "fw.bin"}));
}

TEST(GadgetOptions, ServesWithoutAProgram) {
  std::string error;
  const auto options = Parse(
      {"--arrive-when", "plug-in", "--bounce-when", "HID_Send.log", "--bounce-holds", "start HID"}, error);
  ASSERT_TRUE(options) << error;
  EXPECT_EQ(options->bounce_when, "HID_Send.log");
  EXPECT_EQ(options->bounce_holds, "start HID");
  EXPECT_TRUE(options->command.empty());
  EXPECT_EQ(options->box.devices.size(), 1u);  // the default bootloader
}

// Each message is searched for a fragment, so its remaining wording may change. In the `--udc --
// x` case the separator must not be swallowed as the value of --udc.
TEST(GadgetOptions, MistakesAreNamed) {
  const struct {
    std::vector<std::string> args;
    std::string says;
  } cases[] = {
      {{"--port", "1"}, "--port has no meaning"},
      {{"--exit-after-image"}, "--exit-after-image has no meaning"},
      {{"--arrive-after-ms", "-1"}, "--arrive-after-ms"},
      {{"--bounce-after-ms", "soon"}, "--bounce-after-ms"},
      {{"--udc"}, "--udc"},
      {{"--bounce-when"}, "--bounce-when"},
      {{"--bounce-holds", "start HID"}, "--bounce-holds needs --bounce-when"},
      {{"--udc", "--", "x"}, "--udc"},
      {{"--no-such", "1"}, "unknown option --no-such"},
  };
  for (const auto& c : cases) {
    std::string error;
    EXPECT_FALSE(Parse(c.args, error)) << c.says;
    EXPECT_NE(error.find(c.says), std::string::npos) << error;
  }
}

}  // namespace
}  // namespace gbox
