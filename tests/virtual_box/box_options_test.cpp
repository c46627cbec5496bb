/*
 * Checks how command-line words become BoxOptions and how a text becomes a port. ParseOptions
 * returns either a full set of options or nothing plus an error text. The tests reach it through a
 * helper that supplies port 4000 as the default, so a result of 4000 means that no --port was
 * given. PortFromText never fails: it falls back to kDefaultPort instead.
 */
#include "virtual_box/box_options.h"

#include <gtest/gtest.h>

#include "tests/fakes/temp_folder.h"

namespace vbox {
namespace {

// Every refusal in these tests must also come with a message, which is checked here once for all
// of them.
std::optional<BoxOptions> Parse(std::vector<std::string> args) {
  std::string error;
  auto options = ParseOptions(args, 4000, error);
  if (!options) {
    EXPECT_FALSE(error.empty());
  }
  return options;
}

TEST(BoxOptions, DefaultsToOneBootloaderOnTheGivenPort) {
  const auto options = Parse({});
  ASSERT_TRUE(options);
  EXPECT_EQ(options->port, 4000);
  ASSERT_EQ(options->devices.size(), 1u);
  EXPECT_EQ(options->devices[0].pid, 0x572A);
  EXPECT_EQ(options->devices[0].product, "F HID Bootloader");
}

TEST(BoxOptions, ReadsEveryOption) {
  testing_support::TempFolder folder;
  testing_support::WriteFile("fw.bin", "abc");
  // The numeric options carry different values, so a number stored in the wrong field shows up.
  // The product id is read as hexadecimal in either case, and --port 0 has to replace the default
  // of 4000.
  const auto options = Parse({"--port",
                              "0",
                              "--device",
                              "572B:F HID-2 Bootloader",
                              "--device",
                              "572a:Some: thing",
                              "--expect",
                              "fw.bin",
                              "--signature",
                              "1,2,3,4,5,255",
                              "--go-ahead",
                              "--reply",
                              "OK",
                              "--refuse-writes",
                              "--ack-limit",
                              "3",
                              "--vanish-after",
                              "4",
                              "--garbage",
                              "--pace-ms",
                              "1",
                              "--leave-ms",
                              "20",
                              "--restart-ms",
                              "50",
                              "--exit-after-image",
                              "--run-ms",
                              "9"});
  ASSERT_TRUE(options);
  const Behaviour& b = options->behaviour;
  EXPECT_EQ(options->port, 0);
  ASSERT_EQ(options->devices.size(), 2u);
  EXPECT_EQ(options->devices[1].pid, 0x572A);
  // Only the first colon separates id and name, so the name keeps its own colon.
  EXPECT_EQ(options->devices[1].product, "Some: thing");
  // Parsing already loads the file: the option holds its three bytes, not its name.
  EXPECT_EQ(*b.expected, (std::vector<std::uint8_t>{'a', 'b', 'c'}));
  EXPECT_EQ((*b.signature)[5], 255);
  // The four switches take no value. Had one swallowed the next word, a later option would be lost
  // or refused.
  EXPECT_TRUE(b.go_ahead && b.refuse_writes && b.garbage && options->exit_after_image);
  EXPECT_EQ(b.reply_text, "OK");
  EXPECT_EQ(*b.ack_limit, 3u);
  EXPECT_EQ(*b.vanish_after_blocks, 4u);
  EXPECT_EQ(b.pace_ms, 1);
  EXPECT_EQ(b.leave_ms, 20);
  EXPECT_EQ(b.restart_ms, 50);
  EXPECT_EQ(options->run_ms, 9);
}

TEST(BoxOptions, RefusesMistakes) {
  // Each entry holds a single mistake next to a form that is accepted elsewhere: 256 is one above
  // the largest signature byte, and five commas are right where two or six are not. A failure
  // prints only the option name, so the three signature cases look alike in the output.
  const std::vector<std::vector<std::string>> bad = {
      {"--port", "70000"},
      {"--port"},
      {"--device", "572A"},
      {"--device", "xyz:F HID"},
      {"--signature", "1,2,3"},
      {"--signature", "1,2,3,4,5,256"},
      {"--signature", "1,2,3,4,5,6,7"},
      {"--ack-limit", "-1"},
      {"--pace-ms", "one"},
      {"--expect", "/nonexistent/fw.bin"},
      {"--frobnicate"},
  };
  for (const auto& args : bad) EXPECT_FALSE(Parse(args)) << args[0];
}

TEST(BoxPort, VariableOverridesOnlyWithAValidPort) {
  EXPECT_EQ(PortFromText(nullptr), kDefaultPort);
  EXPECT_EQ(PortFromText(""), kDefaultPort);
  EXPECT_EQ(PortFromText("5000"), 5000);
  // Zero is refused here though --port takes it: a server can listen on any free port, but a
  // client must know which one to connect to.
  EXPECT_EQ(PortFromText("0"), kDefaultPort);
  EXPECT_EQ(PortFromText("65536"), kDefaultPort);
  // Digits followed by other characters are refused as a whole, not read as 12.
  EXPECT_EQ(PortFromText("12ab"), kDefaultPort);
}

}  // namespace
}  // namespace vbox
