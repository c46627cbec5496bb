// The flash_loader_basic binary against the virtual box.
#include "tests/e2e/loader_run.h"

namespace e2e {
namespace {

using vbox::Behaviour;
using vbox::DeviceSpec;

class BasicLoaderRun : public LoaderRun {
 protected:
  // The basic loader leaves its marker in the parent of its working folder.
  std::vector<std::string> Marker() const { return testing_support::ReadLines(root_ / "HID_Load.tmp"); }
};

TEST_F(BasicLoaderRun, ImagesArriveByteExactOneBlockPerAcknowledge) {
  // 3000 bytes do not fill their last block, while 65536 bytes are exactly 64 blocks and must not
  // gain another.
  for (const std::size_t size : {std::size_t{3000}, std::size_t{65536}}) {
    SCOPED_TRACE(std::to_string(size) + " bytes");
    Fresh();
    StartBox({{}}, Expecting(MakeImage("fw.bin", size)));
    RunLoader(kBasicLoader, {"fw.bin"});

    // Rounds up to whole blocks of 1024: 3000 gives 4023 / 1024 = 3 blocks, so 3072 bytes, and
    // 65536 stays 65536.
    const std::size_t sent = (size + 1023) / 1024 * 1024;
    const auto results = Results();
    ASSERT_EQ(results.size(), 1u);
    EXPECT_EQ(vbox::Verdict(results[0]), "match");
    EXPECT_EQ(results[0].bytes, sent);
    // The L in the log is not the file's size but 1025 more, 4025 for the 3000 bytes, whereas the
    // stop line names the bytes sent.
    EXPECT_EQ(Lines("HID_Load.log"),
              (std::vector<std::string>{"read file \"fw.bin\" L=" + std::to_string(size + 1025) + " C_Load=0",
                                        "STOP_LOAD  << " + std::to_string(sent) + " "}));
    EXPECT_EQ(Marker(), (std::vector<std::string>{". " + std::to_string(sent) + " Bytes", "> Flash Done !",
                                                  "> Finish "}));
    // Makes sure that the marker lies in the parent folder alone, with no second one in the
    // working folder.
    EXPECT_FALSE(Exists("HID_Load.tmp"));
  }
}

TEST_F(BasicLoaderRun, RepliesAreLoggedRawAndTheGoAheadChangesNothing) {
  Behaviour behaviour;
  behaviour.go_ahead = true;
  behaviour.reply_text = "OK";
  StartBox({{}}, Expecting(MakeImage("fw.bin", 2048), behaviour));
  // The first two arguments are commands, a character with three numbers, and the last is the
  // image. The log shows each command's character with its code, such as "E" (69).
  RunLoader(kBasicLoader, {"E,1,2,3", "-,0,0,0", "fw.bin"});

  const auto send = Lines("HID_Send.log");
  EXPECT_EQ(Count(send, " HID Send  \"E\" (69),1,2,3 "), 1u);
  EXPECT_EQ(Count(send, " HID Send  \"-\" (45),0,0,0 "), 1u);
  // The reply is logged at its full 64 bytes, two letters and 62 zero bytes, so the expected line
  // has to hold real NULs and not end at the first.
  const std::string ok_line = " HID << \"OK" + std::string(62, '\0') + "\" ";
  // One read per argument: the '-' command's second reply is read after the
  // image's first block, ahead of that block's acknowledge.
  EXPECT_EQ(std::count(send.begin(), send.end(), ok_line), 2);
  EXPECT_EQ(Count(send, " HID << \"OK b_E=1  "), 1u);
  const auto results = Results();
  ASSERT_EQ(results.size(), 1u);
  EXPECT_EQ(vbox::Verdict(results[0]), "match");
  const auto& commands = box_->commands(0);
  ASSERT_EQ(commands.size(), 2u);
  // The length of 10 keeps the three zero bytes, which are the command's three numbers; taken as a
  // C string the literal would end after the "-".
  EXPECT_EQ(std::string(commands[1].begin(), commands[1].begin() + 10), std::string("WeAct:-\0\0\0", 10));
}

// Each fault leaves the loader waiting for an acknowledge until its 1000
// passes are up (about 5 s), so the cases run as separate tests.
struct Fault {
  const char* name;
  Behaviour behaviour;
  std::size_t received;  // image bytes the box got
};

void PrintTo(const Fault& fault, std::ostream* out) { *out << fault.name; }

// Behaviour starts from its defaults and set changes it, so each case differs from a normal run in
// one setting. The lambdas below turn into this function pointer only because they capture
// nothing.
Fault MakeFault(const char* name, std::size_t received, void (*set)(Behaviour&)) {
  Fault fault{name, {}, received};
  set(fault.behaviour);
  return fault;
}

// Uses WithParamInterface because BasicLoaderRun is already a test fixture; TestWithParam would
// bring in testing::Test a second time.
class BasicLoaderFault : public BasicLoaderRun, public ::testing::WithParamInterface<Fault> {};

TEST_P(BasicLoaderFault, EndsTheRunWithoutCompletion) {
  StartBox({{}}, Expecting(MakeImage("fw.bin", 5000), GetParam().behaviour));
  RunLoader(kBasicLoader, {"fw.bin"});

  // Only the opening line may be there, with L = 5000 + 1025. A stop line or any text in the
  // marker would claim an end that was not reached.
  EXPECT_EQ(Lines("HID_Load.log"), std::vector<std::string>{"read file \"fw.bin\" L=6025 C_Load=0"});
  EXPECT_TRUE(Marker().empty());
  const auto results = Results();
  // A box that got no image data may have no result at all, which counts as zero bytes.
  // RefusesWrites expects that number.
  const std::size_t received = results.empty() ? 0 : results[0].bytes;
  EXPECT_EQ(received, GetParam().received);
  if (!results.empty()) {
    EXPECT_FALSE(results[0].complete);
  }
}

// The next block goes out only after an acknowledge. With one acknowledge the second block is
// still sent and then waits in vain, so 2 x 1024 = 2048 bytes arrive; with garbage for an answer
// it stays at the first 1024.
INSTANTIATE_TEST_SUITE_P(
    Faults, BasicLoaderFault,
    ::testing::Values(MakeFault("StopsAcknowledging", 2048, [](Behaviour& b) { b.ack_limit = 1; }),
                      MakeFault("RefusesWrites", 0, [](Behaviour& b) { b.refuse_writes = true; }),
                      MakeFault("Vanishes", 2048, [](Behaviour& b) { b.vanish_after_blocks = 2; }),
                      MakeFault("AnswersGarbage", 1024, [](Behaviour& b) { b.garbage = true; })),
    [](const ::testing::TestParamInfo<Fault>& param) { return std::string(param.param.name); });

TEST_F(BasicLoaderRun, PicksTheDeviceItsSearchFindsFirst) {
  // Each entry holds a name, the devices in order, the expected log line and the zero-based index
  // of the expected device. With both product ids present 572A wins although it is listed second,
  // hence 1; between two devices of the same id the first is taken. F KAVO still appears in the
  // log line, but no index is expected for it.
  ExpectDeviceChoices(kBasicLoader, {
                                        {"both product ids",
                                         {{0x572B, "F HID-2 Bootloader"}, {0x572A, "F HID Bootloader"}},
                                         "start HID:  PID=x572A VID=x483 F HID Bootloader",
                                         1},
                                        {"only 572B",
                                         {{0x572B, "F HID-2 Bootloader"}},
                                         "start HID:  PID=x572B VID=x483 F HID-2 Bootloader",
                                         0},
                                        {"several matches",
                                         {{0x572A, "F HID Bootloader 1"}, {0x572A, "F HID Bootloader 2"}},
                                         "start HID:  PID=x572A VID=x483 F HID Bootloader 1",
                                         0},
                                        {"known only to flash_loader",
                                         {{0x572A, "F KAVO"}},
                                         "start HID:  PID=x572A VID=x483 F KAVO",
                                         std::nullopt},
                                    });
}

}  // namespace
}  // namespace e2e
