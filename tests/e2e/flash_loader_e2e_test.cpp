// The flash_loader binary against the virtual box.
#include "tests/e2e/loader_run.h"

namespace e2e {
namespace {

using vbox::Behaviour;
using vbox::DeviceSpec;

using FlashLoaderRun = LoaderRun;

// Images go out in whole blocks of 1024 bytes: 3000 becomes 3 blocks or 3072 bytes, and 200000
// becomes 196 blocks or 200704 bytes. The box must receive exactly that many, and the load log and
// HID_Load.tmp must report the same number.
TEST_F(FlashLoaderRun, ImagesArriveByteExactWithOrWithoutAcknowledges) {
  struct Case {
    std::size_t size;
    std::optional<std::size_t> ack_limit;
    std::size_t sent;
  };
  // 200 000 bytes need more than one run of 104 blocks; without acknowledges
  // the main loop carries the rest.
  const Case cases[] = {{3000, std::nullopt, 3072}, {200000, std::nullopt, 200704}, {200000, 0, 200704}};
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.size) + " bytes");
    Fresh();
    Behaviour behaviour;
    behaviour.ack_limit = c.ack_limit;
    StartBox({{}}, Expecting(MakeImage("fw.bin", c.size), behaviour));
    RunLoader(kFlashLoader, {"fw.bin"});

    const auto results = Results();
    ASSERT_EQ(results.size(), 1u);
    EXPECT_EQ(vbox::Verdict(results[0]), "match");
    EXPECT_EQ(results[0].bytes, c.sent);
    const auto load = Lines("HID_Load.log");
    ASSERT_GE(load.size(), 2u);
    // The logged L is the file size plus 1025, so 3000 bytes are logged as 4025.
    EXPECT_EQ(load.front(), "read file \"fw.bin\" L=" + std::to_string(c.size + 1025) + " C_Load=0");
    // The blank after the number keeps a longer number with the same leading digits from matching.
    EXPECT_EQ(Count(load, "STOP_LOAD  << " + std::to_string(c.sent) + " "), 1u);
    // This tests whether a limit is set, not its value: a limit of 0 enters the branch and demands
    // that no acknowledge was logged.
    if (c.ack_limit) {
      EXPECT_EQ(Count(load, " HID << CMD_Ack "), *c.ack_limit);
    }
    EXPECT_EQ(Lines("HID_Load.tmp"), (std::vector<std::string>{". " + std::to_string(c.sent) + " Bytes",
                                                               "> Flash Done !", "> Finish "}));
  }
}

// Three commands go out ahead of the image. The first draws the signature reply, and the checks
// follow its six bytes from the box's reply through the send log into the later commands.
TEST_F(FlashLoaderRun, SignatureAndGoAheadFlow) {
  Behaviour behaviour;
  behaviour.signature = std::array<std::uint8_t, 6>{10, 20, 30, 40, 50, 60};
  behaviour.go_ahead = true;
  behaviour.reply_text = "OK ready";
  StartBox({{0x572B, "F HID-2 Bootloader"}}, Expecting(MakeImage("fw.bin", 5000), behaviour));
  RunLoader(kFlashLoader, {"E,1,2,3", "-E", "Thello world", "fw.bin"});

  const auto send = Lines("HID_Send.log");
  EXPECT_EQ(send.at(0), "start HID:  PID=x572B VID=x483 F HID-2 Bootloader");
  EXPECT_EQ(send.at(1), " StatusHID = HID_CONECT  1 ");
  EXPECT_EQ(Count(send, " CMD_SIGN_TMP =10, 20, 30, 40, 50, 60,  "), 1u);
  EXPECT_EQ(Count(send, " HID <<= \"OK; Sx1x; 10,20,30,40,50,60;\" "), 1u);
  EXPECT_EQ(Count(send, " HID <<= \"OK b_E=1  \" "), 1u);
  EXPECT_EQ(Count(send, " HID <<= \"OK ready\" "), 3u);
  EXPECT_EQ(Count(send, "not HID Send"), 0u);

  // Gathered before the commands are looked at, because it stops the server and finishes the box,
  // so nothing is still arriving.
  const auto results = Results();
  ASSERT_EQ(results.size(), 1u);
  // Commands after the signature reply carry its bytes in place of their first six.
  const auto& commands = box_->commands(0);
  ASSERT_EQ(commands.size(), 3u);
  // Copies the first n bytes as text, zero bytes included; n must not exceed the report's length.
  const auto head = [](const vbox::ReportBytes& report, std::size_t n) {
    return std::string(report.begin(), report.begin() + static_cast<long>(n));
  };
  // The same six bytes as behaviour.signature, in hex: 0x0a is 10 and 0x3c is 60.
  const std::string signature = "\x0a\x14\x1e\x28\x32\x3c";
  EXPECT_EQ(head(commands[0], 7), "WeAct:E");
  // The signature covers the six bytes of "WeAct:", so the seventh is the first character of "-E".
  EXPECT_EQ(head(commands[1], 7), signature + "-");
  // The text goes out without its leading T and with a newline added. The signature covers "hello
  // ", which leaves "world\n" and a zero byte: 6 + 6 + 1 = 13 bytes.
  EXPECT_EQ(head(commands[2], 13), signature + "world\n" + '\0');
  EXPECT_EQ(vbox::Verdict(results[0]), "match");
}

// A garbage reply must show up in the send log but must not be taken for an acknowledge, and the
// transfer must still end in a match.
TEST_F(FlashLoaderRun, GarbageRepliesAreLoggedAndTheImageStillArrives) {
  Behaviour behaviour;
  behaviour.garbage = true;
  StartBox({{}}, Expecting(MakeImage("fw.bin", 3000), behaviour));
  RunLoader(kFlashLoader, {"E,1,2,3", "fw.bin"});

  EXPECT_GE(Count(Lines("HID_Send.log"), " HID <<= \""), 1u);
  EXPECT_EQ(Count(Lines("HID_Load.log"), " HID << CMD_Ack "), 0u);
  const auto results = Results();
  ASSERT_EQ(results.size(), 1u);
  EXPECT_EQ(vbox::Verdict(results[0]), "match");
}

// With writes refused, the command is logged once as not sent, with the character code of E, 69,
// beside the letter. No image is named on the command line, so no load log may appear either.
TEST_F(FlashLoaderRun, RefusedCommandsAreLoggedAndTheRunEnds) {
  Behaviour behaviour;
  behaviour.refuse_writes = true;
  StartBox({{}}, behaviour);
  RunLoader(kFlashLoader, {"E,1,2,3"});

  const auto send = Lines("HID_Send.log");
  EXPECT_EQ(Count(send, "not HID Send  \"E\" (69),1,2,3 "), 1u);
  EXPECT_EQ(Count(send, " HID Send  >"), 0u);
  EXPECT_FALSE(Exists("HID_Load.log"));
}

// The last value of each case is the position in the device list. With both product ids on offer,
// 572B wins although it is listed second; among equal ids the first listed wins. A name in lower
// case is still logged but gets no image.
TEST_F(FlashLoaderRun, PicksTheDeviceItsSearchFindsFirst) {
  ExpectDeviceChoices(
      kFlashLoader,
      {
          {"both product ids",
           {{0x572A, "F HID Bootloader"}, {0x572B, "F HID-2 Bootloader"}},
           "start HID:  PID=x572B VID=x483 F HID-2 Bootloader",
           1},
          {"only 572A", {{0x572A, "F HID Bootloader"}}, "start HID:  PID=x572A VID=x483 F HID Bootloader", 0},
          {"several matches",
           {{0x572B, "F KAVO one"}, {0x572B, "F KAVO two"}},
           "start HID:  PID=x572B VID=x483 F KAVO one",
           0},
          {"unrecognised",
           {{0x572B, "f hid bootloader"}},
           "start HID:  PID=x572B VID=x483 f hid bootloader",
           std::nullopt},
      });
}

}  // namespace
}  // namespace e2e
