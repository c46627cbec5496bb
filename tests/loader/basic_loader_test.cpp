/*
 * Drives BasicLoader through the fixture's fake HID system and sleeper, from single calls to whole
 * runs. A test puts devices, replies or write refusals into hid, lets the loader act on a session,
 * and then compares the written reports, the recorded sleeps, the session state and the log files.
 * Image runs depend on acknowledges: a further block goes out only after one is read, so those
 * tests queue replies from inside the write callback. What is queued or refused has to be set up
 * before the loader call that meets it.
 */
#include "flash_loader_basic/basic_loader.h"
#include "contracts/bootloaders.h"

#include <gtest/gtest.h>

#include "loader_common/append_log.h"
#include "loader_fixture.h"

namespace loader {
namespace {

using testing_support::kAck;
using testing_support::LoaderFixture;
using testing_support::ReadFile;
using testing_support::ReadLines;
using testing_support::ReportFrom;
using testing_support::SearchCase;
using testing_support::WriteFile;
using Lines = std::vector<std::string>;

// The completion marker is expected one level above the working folder; the image test below also
// checks that kMarkerFile is absent.
const std::filesystem::path kParentMarker = std::filesystem::path("..") / "HID_Load.tmp";

class BasicLoaderTest : public ::testing::Test, public LoaderFixture {
 protected:
  // Answers every image report that ends a 1024-byte block with an acknowledge.
  void AcknowledgeEveryBlock() {
    // 16 reports of 64 bytes make one block. The count covers everything written so far, so a
    // command report sent before the image would shift the acknowledges off the block ends.
    hid.on_written = [this](const hid::Report&) {
      if (hid.written.size() % 16 == 0) hid.QueueReply(kAck);
    };
  }
};

// Where the basic loader differs from flash_loader, one row per difference.
class BasicLoaderSearch : public BasicLoaderTest, public ::testing::WithParamInterface<SearchCase> {};

TEST_P(BasicLoaderSearch, TriesTheOtherOrderAndKnowsOneProductLess) {
  testing_support::CheckSearch<BasicLoader>(*this, GetParam());
}

// A row holds the name offered under product id 572A, the one under 572B, the final state, the ids
// scanned in order, and the start line. The first row has both devices, and the scan stops at
// 572A; in the second 572A is missing, so 572B is scanned as well. The last shows a device that is
// found and logged but not recognised.
INSTANTIATE_TEST_SUITE_P(Cases, BasicLoaderSearch,
                         ::testing::Values(SearchCase{"F HID Bootloader",
                                                      "F HID-2 Bootloader",
                                                      LoaderState::Connected,
                                                      {0x572A},
                                                      "start HID:  PID=x572A VID=x483 F HID Bootloader"},
                                           SearchCase{"",
                                                      "F HID-2 Bootloader",
                                                      LoaderState::Connected,
                                                      {0x572A, 0x572B},
                                                      "start HID:  PID=x572B VID=x483 F HID-2 Bootloader"},
                                           SearchCase{"F KAVO",
                                                      "",
                                                      LoaderState::Unrecognised,
                                                      {0x572A},
                                                      "start HID:  PID=x572A VID=x483 F KAVO"}));

struct CommandCase {
  std::string argument;
  std::string report;
  std::string line;
  std::vector<int> sleeps;
};
// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of the
// type; without it a failure would print the raw bytes of the struct.
void PrintTo(const CommandCase& c, std::ostream* os) { *os << c.argument; }

class BasicLoaderCommand : public BasicLoaderTest, public ::testing::WithParamInterface<CommandCase> {};

TEST_P(BasicLoaderCommand, SendsNumericReportsOnly) {
  const auto& c = GetParam();
  auto& session = ConnectedSession();
  BasicLoader(session).SendCommand(c.argument);
  ASSERT_EQ(hid.written.size(), 1u);
  EXPECT_EQ(hid.written[0], ReportFrom(c.report));
  EXPECT_EQ(ReadLines(kSendLog), Lines{c.line});
  EXPECT_EQ(sleeper.sleeps, c.sleeps);
  EXPECT_EQ(session.state, LoaderState::Listening);
  // SendCommand only writes: waiting for the reply is left to its caller.
  EXPECT_EQ(hid.read_calls, 0u);
}

// Numbers count only after a comma, so "E5" sends E with 0,0,0, and "Thello" sends the letter T
// instead of the text. Missing numbers become zero. A dash command waits 200 ms before the usual
// 20 and 10. The length 10 in the first row is the 7 characters of "WeAct:E" plus three number
// bytes.
INSTANTIATE_TEST_SUITE_P(
    Cases, BasicLoaderCommand,
    ::testing::Values(CommandCase{"E,1,2,3",
                                  std::string("WeAct:E\x01\x02\x03", 10),
                                  " HID Send  \"E\" (69),1,2,3 ",
                                  {20, 10}},
                      CommandCase{"E", "WeAct:E", " HID Send  \"E\" (69),0,0,0 ", {20, 10}},
                      CommandCase{"E5", "WeAct:E", " HID Send  \"E\" (69),0,0,0 ", {20, 10}},
                      CommandCase{"Thello", "WeAct:T", " HID Send  \"T\" (84),0,0,0 ", {20, 10}},
                      CommandCase{"-,0,0,0", "WeAct:-", " HID Send  \"-\" (45),0,0,0 ", {200, 20, 10}}));

TEST_F(BasicLoaderTest, RefusesNumbersOutsideAByteAndLogsFailedWrites) {
  BasicLoader loader(ConnectedSession());
  loader.SendCommand("E,256");
  // Writes fail only from here on, so the first log line comes from the range check and the second
  // from the failed write.
  hid.accept_write = [](std::size_t) { return false; };
  loader.SendCommand("E,1");
  EXPECT_EQ(ReadLines(kSendLog), (Lines{"not HID Send  E,256 : refused, number outside 0 to 255",
                                        "not HID Send  \"E\" (69),1,0,0 "}));
}

TEST_F(BasicLoaderTest, RepliesAreAll64BytesAndOnlyAnAcknowledgeCounts) {
  BasicLoader loader(ConnectedSession());
  hid.QueueReply(std::string(64, '\0'));
  hid.QueueReply(std::string("WeAct:\0\x03", 8));  // split by a zero: no acknowledge
  // Zeros in front of the mark do no harm: this reply is taken as an acknowledge and adds no line
  // to the send log. The 8-byte reply before it is logged with 56 zeros after it, which makes 64.
  hid.QueueReply(std::string("\0\0WeAct:\x03", 9));
  for (int i = 0; i < 3; ++i) loader.ReadReply();
  const std::string log = ReadFile(kSendLog);
  EXPECT_EQ(log, " HID << \"" + std::string(64, '\0') + "\" \n" + " HID << \"" +
                     std::string("WeAct:\0\x03", 8) + std::string(56, '\0') + "\" \n");
  EXPECT_FALSE(std::filesystem::exists(kLoadLog));
}

TEST_F(BasicLoaderTest, AnAcknowledgedImageGoesOutOneBlockPerAcknowledge) {
  hid.AddDevice(contracts::kProductIdA, "F HID Bootloader");
  // 3000 bytes need three blocks, 3072 bytes in all, so the last 72 bytes sent are 0xFF. The L
  // value in the load log is the file size plus 1025, here 4025.
  WriteFile("fw.bin", Image(3000));
  AcknowledgeEveryBlock();
  auto& session = Session({"fw.bin"});
  BasicLoader(session).Run();
  EXPECT_EQ(session.state, LoaderState::Done);
  std::string sent;
  for (const auto& report : hid.written) sent.append(report.begin(), report.end());
  EXPECT_EQ(sent, Image(3000) + std::string(72, '\xFF'));
  EXPECT_EQ(ReadLines(kLoadLog), (Lines{"read file \"fw.bin\" L=4025 C_Load=0", "STOP_LOAD  << 3072 "}));
  EXPECT_EQ(ReadFile(kParentMarker), ". 3072 Bytes\n> Flash Done !\n> Finish \n");
  EXPECT_FALSE(std::filesystem::exists(kMarkerFile));
  // search, the first block, 40 ms then the second block's acknowledge, then
  // one Transferring pass whose acknowledge releases the last block.
  EXPECT_EQ(sleeper.sleeps, (std::vector<int>{25, 25, 50, 40, 5}));
}

// Whole runs: without acknowledges only the image argument's block goes out;
// an image longer than the step limit's passes cannot complete in one run; a
// one-block image completes with its own block and logs completion once.
struct ImageRunCase {
  // This also becomes the test's name, so it may hold only letters and digits and has to be unique
  // in the table.
  const char* what;
  std::size_t image_bytes;
  bool acknowledges;
  LoaderState state;
  std::int32_t position;
  // One line means that the file was read; the second is the STOP_LOAD line written on completion.
  std::size_t load_lines;
  bool marker;
};
void PrintTo(const ImageRunCase& c, std::ostream* os) { *os << c.what; }

class BasicLoaderImageRun : public BasicLoaderTest, public ::testing::WithParamInterface<ImageRunCase> {};

TEST_P(BasicLoaderImageRun, EndsWhereTheAcknowledgesLeaveIt) {
  const auto& c = GetParam();
  hid.AddDevice(contracts::kProductIdA, "F HID Bootloader");
  WriteFile("fw.bin", Image(c.image_bytes));
  if (c.acknowledges) AcknowledgeEveryBlock();
  auto& session = Session({"fw.bin"});
  BasicLoader(session).Run();
  EXPECT_EQ(session.state, c.state);
  if (c.state != LoaderState::Done) {
    // Step 1001 shows that the step limit ended the run, not a final state.
    EXPECT_EQ(session.step, 1001);
  }
  EXPECT_EQ(session.image.position(), c.position);
  // Equal totals prove that the position moved by exactly one report's 64 bytes for each report
  // written.
  EXPECT_EQ(hid.written.size() * hid::kReportSize, static_cast<std::size_t>(c.position));
  EXPECT_EQ(ReadLines(kLoadLog).size(), c.load_lines);
  EXPECT_EQ(std::filesystem::exists(kParentMarker), c.marker);
  if (c.marker) {
    EXPECT_EQ(ReadLines(kParentMarker).size(), 3u);
  }
}

// Positions count whole blocks, fill included: the 1000-byte image ends at 1024. The long image
// needs 1100 blocks, but 2 + 1000 is as far as one run gets, so it stops at 1026048 bytes without
// a marker.
INSTANTIATE_TEST_SUITE_P(
    Cases, BasicLoaderImageRun,
    ::testing::Values(ImageRunCase{"NoAcknowledge", 3000, false, LoaderState::Transferring, 1024, 1, false},
                      // The image argument's block, the one after 40 ms, then one per reply pass.
                      ImageRunCase{"MoreThan1000Blocks", 1100 * 1024, true, LoaderState::Transferring,
                                   (2 + 1000) * 1024, 1, false},
                      ImageRunCase{"OneBlock", 1000, true, LoaderState::Done, 1024, 2, true}),
    [](const ::testing::TestParamInfo<ImageRunCase>& param) { return std::string(param.param.what); });

}  // namespace
}  // namespace loader
