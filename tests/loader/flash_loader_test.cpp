/*
 * Checks FlashLoader step by step and in whole runs, against the fake HID system and sleeper of
 * the fixture. A run searches for a bootloader, handles the arguments through RunCommandLine as
 * commands or images, and then makes passes that read replies or transfer blocks until the state
 * is final or the step limit is reached. These stages share the session, whose state decides what
 * a reply or a pass does, so several tests set that state by hand and call a single stage. Results
 * are read from the written reports, the sleeps and the log files.
 */
#include "flash_loader/flash_loader.h"
#include "contracts/bootloaders.h"

#include <gtest/gtest.h>

#include "loader_common/append_log.h"
#include "loader_common/pass_steps.h"
#include "loader_fixture.h"
#include "platform/program_arguments.h"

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

class FlashLoaderTest : public ::testing::Test, public LoaderFixture {};

// ---- search ----------------------------------------------------------------

class FlashLoaderSearch : public FlashLoaderTest, public ::testing::WithParamInterface<SearchCase> {};

TEST_P(FlashLoaderSearch, ScansRecognisesAndLogs) {
  testing_support::CheckSearch<FlashLoader>(*this, GetParam());
}

// The row layout is the one used for the basic loader, but here 572B is scanned before 572A, and
// the scan stops at the first id that has a device. The rows show that "Bootloader" may stand
// before "F HID", that the match is case-sensitive, that "F HID" alone is not enough, and that "F
// KAVO box" is accepted without the word "Bootloader".
INSTANTIATE_TEST_SUITE_P(Cases, FlashLoaderSearch,
                         ::testing::Values(SearchCase{"", "", LoaderState::Searching, {0x572B, 0x572A}, ""},
                                           SearchCase{"",
                                                      "F HID Bootloader",
                                                      LoaderState::Connected,
                                                      {0x572B},
                                                      "start HID:  PID=x572B VID=x483 F HID Bootloader"},
                                           SearchCase{"F HID-2 Bootloader",
                                                      "",
                                                      LoaderState::Connected,
                                                      {0x572B, 0x572A},
                                                      "start HID:  PID=x572A VID=x483 F HID-2 Bootloader"},
                                           SearchCase{"F HID-2 Bootloader",
                                                      "F KAVO box",
                                                      LoaderState::Connected,
                                                      {0x572B},
                                                      "start HID:  PID=x572B VID=x483 F KAVO box"},
                                           SearchCase{"",
                                                      "Bootloader of F HIDx",
                                                      LoaderState::Connected,
                                                      {0x572B},
                                                      "start HID:  PID=x572B VID=x483 Bootloader of F HIDx"},
                                           SearchCase{"",
                                                      "f hid bootloader",
                                                      LoaderState::Unrecognised,
                                                      {0x572B},
                                                      "start HID:  PID=x572B VID=x483 f hid bootloader"},
                                           SearchCase{"F HID",
                                                      "",
                                                      LoaderState::Unrecognised,
                                                      {0x572B, 0x572A},
                                                      "start HID:  PID=x572A VID=x483 F HID"}));

TEST_F(FlashLoaderTest, SelectsTheFirstOfSeveralDevices) {
  // Both devices share one product id, so only their order in the scan can decide between them.
  hid.AddDevice(contracts::kProductIdB, "F HID Bootloader one");
  hid.AddDevice(contracts::kProductIdB, "F HID Bootloader two");
  auto& session = Session();
  FlashLoader(session).FindBootloader();
  EXPECT_EQ(session.selected.ProductString(), "F HID Bootloader one");
}

TEST_F(FlashLoaderTest, WithoutADeviceItSearches501TimesAndWritesNoFile) {
  auto& session = Session({"E,1,2,3"});
  FlashLoader(session).Run();
  // Two product ids are scanned in each of the 501 passes, which makes 1002 scans; each pass
  // sleeps 25, 25 and 50 ms.
  EXPECT_EQ(hid.scanned_pids.size(), 1002u);
  std::vector<int> expected;
  for (int pass = 0; pass < 501; ++pass) expected.insert(expected.end(), {25, 25, 50});
  EXPECT_EQ(sleeper.sleeps, expected);
  // The argument is not even logged, since arguments are handled only after a bootloader is
  // connected.
  EXPECT_TRUE(std::filesystem::is_empty("."));
}

TEST_F(FlashLoaderTest, AnUnrecognisedDeviceEndsTheRunInTheSamePass) {
  hid.AddDevice(contracts::kProductIdB, "Some Other Device");
  auto& session = Session({"E,1,2,3"});
  FlashLoader(session).Run();
  EXPECT_EQ(session.state, LoaderState::Unrecognised);
  // The device is found under the first product id, so the second is not scanned and no further
  // search pass follows.
  EXPECT_EQ(hid.scanned_pids.size(), 1u);
  EXPECT_EQ(hid.write_calls, 0u);
  EXPECT_FALSE(std::filesystem::exists(kParamLog));
}

// ---- commands ----------------------------------------------------------------

struct CommandCase {
  // The unnamed namespace keeps this struct apart from the CommandCase of the basic loader's
  // tests, which has other fields under the same name.
  std::string argument;
  std::string report;  // the first bytes; the rest of the 64 are zero
  // Between > and < stands the text left over after the three numbers, such as 4 for "E,1,2,3,4",
  // or the whole argument when it has no comma.
  std::string scom;    // the " HID Scom >" line
  std::string sent;    // the " HID Send  >" line
};
// The cut to 20 characters keeps the 64-character row readable in the test output.
void PrintTo(const CommandCase& c, std::ostream* os) { *os << c.argument.substr(0, 20); }

class FlashLoaderCommand : public FlashLoaderTest, public ::testing::WithParamInterface<CommandCase> {};

TEST_P(FlashLoaderCommand, BuildsTheReportAndLogsIt) {
  const auto& c = GetParam();
  FlashLoader(ConnectedSession()).SendCommand(c.argument);
  ASSERT_EQ(hid.written.size(), 1u);
  EXPECT_EQ(hid.written[0], ReportFrom(c.report)) << c.argument;
  EXPECT_EQ(ReadLines(kSendLog), (Lines{c.scom, c.sent}));
}

// 63 is the longest text allowed: with its line feed it fills the 64-byte report exactly.
const std::string k63(63, 'q');
// After a comma an empty field counts as 0 and keeps its place, so "E,,7" gives 0,7,0, and $, 0x
// and x all mark hexadecimal: $10 is 16. Without a comma the second character and a line feed take
// the number places: "E5" gives 53,10,0, and "FW.BIN" keeps only F and W. T or t sends the rest as
// plain text without the "WeAct:" prefix, and with nothing after it the report is all zeros,
// without a line feed.
INSTANTIATE_TEST_SUITE_P(
    Cases, FlashLoaderCommand,
    ::testing::Values(CommandCase{"E,1,2,3", std::string("WeAct:E\x01\x02\x03", 10),
                                  " HID Scom >< S=>\"E\" (69),1,2,3 <", " HID Send  >\"E\" (69),1,2,3 <"},
                      CommandCase{"E,1,2,3,4", std::string("WeAct:E\x01\x02\x03", 10),
                                  " HID Scom >4< S=>\"E\" (69),1,2,3 <", " HID Send  >\"E\" (69),1,2,3 <"},
                      CommandCase{"E,5", std::string("WeAct:E\x05", 8), " HID Scom >< S=>\"E\" (69),5,0,0 <",
                                  " HID Send  >\"E\" (69),5,0,0 <"},
                      CommandCase{"E,,7", std::string("WeAct:E\x00\x07", 9),
                                  " HID Scom >< S=>\"E\" (69),0,7,0 <", " HID Send  >\"E\" (69),0,7,0 <"},
                      CommandCase{"E,$10,0x20,x30", "WeAct:E\x10\x20\x30",
                                  " HID Scom >< S=>\"E\" (69),16,32,48 <",
                                  " HID Send  >\"E\" (69),16,32,48 <"},
                      CommandCase{"E5", "WeAct:E5\n", " HID Scom >E5< S=>\"E\" (69),53,10,0 <",
                                  " HID Send  >\"E\" (69),53,10,0 <"},
                      CommandCase{"FW.BIN", "WeAct:FW\n", " HID Scom >FW.BIN< S=>\"F\" (70),87,10,0 <",
                                  " HID Send  >\"F\" (70),87,10,0 <"},
                      CommandCase{"Thello", "hello\n", " HID Scom >Thello< S=>hello<", " HID Send  >hello<"},
                      CommandCase{"tA", "A\n", " HID Scom >tA< S=>A<", " HID Send  >A<"},
                      CommandCase{"T", "", " HID Scom >T< S=><", " HID Send  ><"},
                      CommandCase{"T" + k63, k63 + "\n", " HID Scom >T" + k63 + "< S=>" + k63 + "<",
                                  " HID Send  >" + k63 + "<"}));

TEST_F(FlashLoaderTest, ALoneCommandCharacterGetsZeroThenLineFeed) {
  auto& session = ConnectedSession();
  FlashLoader(session).SendCommand("-");
  ASSERT_EQ(hid.written.size(), 1u);
  // No second character exists, so its place holds 0 and the line feed comes after it: 0,10,0. The
  // length 9 keeps that zero byte in the expected string.
  EXPECT_EQ(hid.written[0], ReportFrom(std::string("WeAct:-\0\n", 9)));
  EXPECT_EQ(ReadLines(kSendLog)[1], " HID Send  >\"-\" (45),0,10,0 <");
  EXPECT_EQ(session.state, LoaderState::AwaitingGo);
  // The 200 ms wait belongs to the dash command; the command-only run below shows just 20 and 4
  // for E.
  EXPECT_EQ(sleeper.sleeps, (std::vector<int>{200, 20, 4}));
}

TEST_F(FlashLoaderTest, AFailedWriteIsLoggedAndADashCommandStillAwaitsTheGoAhead) {
  hid.accept_write = [](std::size_t) { return false; };
  auto& session = ConnectedSession();
  FlashLoader(session).SendCommand("-E,1");
  // Only the dash and the numbers after the first comma are used; the E in "-E,1" appears neither
  // in the command letter nor in the numbers.
  EXPECT_EQ(ReadLines(kSendLog)[1], "not HID Send  \"-\" (45),1,0,0 ");
  EXPECT_EQ(session.state, LoaderState::AwaitingGo);
}

TEST_F(FlashLoaderTest, CommandsTheReportCannotCarryAreRefusedNotCut) {
  FlashLoader loader(ConnectedSession());
  // The list covers one above the range, one below it, a number too large for 32 bits, a
  // hexadecimal 256 and a text of 64 characters. A bad number in any of the three places refuses
  // the whole command, so nothing is written.
  for (const std::string& argument : std::vector<std::string>{"E,256", "E,-1", "E,1,2,99999999999",
                                                              "E,1,0x100", "T" + std::string(64, 'x')}) {
    loader.SendCommand(argument);
  }
  EXPECT_EQ(hid.write_calls, 0u);
  EXPECT_EQ(ReadLines(kSendLog),
            (Lines{"not HID Send  E,256 : refused, number outside 0 to 255",
                   "not HID Send  E,-1 : refused, number outside 0 to 255",
                   "not HID Send  E,1,2,99999999999 : refused, number outside 0 to 255",
                   "not HID Send  E,1,0x100 : refused, number outside 0 to 255",
                   "not HID Send  T" + std::string(64, 'x') + " : refused, text longer than 63 characters"}));
}

TEST_F(FlashLoaderTest, ACommandOnlyRunLogsEveryStepAndEndsAfter1000ReplyPasses) {
  hid.AddDevice(contracts::kProductIdB, "F HID Bootloader");
  // The reply is queued before the run and waits until the loader's first read, which comes after
  // the command was sent.
  hid.QueueReply("OK");
  auto& session = Session({"E,1,2,3"});
  FlashLoader(session).Run();
  EXPECT_EQ(session.state, LoaderState::Listening);
  EXPECT_EQ(session.step, 1001);
  EXPECT_EQ(ReadLines(kParamLog), Lines{"1 E,1,2,3 ParamCount=1"});
  EXPECT_EQ(ReadLines(kSendLog), (Lines{"start HID:  PID=x572B VID=x483 F HID Bootloader",
                                        " StatusHID = HID_CONECT  1 ", " HID Scom >< S=>\"E\" (69),1,2,3 <",
                                        " HID Send  >\"E\" (69),1,2,3 <", " HID <<= \"OK\" "}));
  // The search sleeps 25, 25 and 50, the command 20 and 4, and the argument handling 10 three
  // times; then come 1000 reply passes of 5 ms. That makes 154 + 5000 ms in all.
  std::vector<int> expected{25, 25, 50, 20, 4, 10, 10, 10};
  expected.insert(expected.end(), 1000, 5);
  EXPECT_EQ(sleeper.sleeps, expected);
  // Four reads belong to the argument handling, and each reply pass adds one more.
  EXPECT_EQ(hid.read_calls, 4u + 1000u);
}

// ---- replies -----------------------------------------------------------------

struct ReplyCase {
  // The state is set directly before the reply is read, because the same reply can mean different
  // things: the go-ahead counts only in AwaitingGo.
  LoaderState before;
  std::string reply;
  LoaderState after;
  // An empty list means that the reply must leave no line in that log.
  Lines send_log;
  Lines load_log;
};
// Replies can hold zero bytes and line feeds, so a row is shown as its state number and reply
// length instead of its text.
void PrintTo(const ReplyCase& c, std::ostream* os) {
  *os << std::to_string(static_cast<int>(c.before)) + ":" + std::to_string(c.reply.size());
}

class FlashLoaderReply : public FlashLoaderTest, public ::testing::WithParamInterface<ReplyCase> {};

TEST_P(FlashLoaderReply, ActsOnTheReply) {
  const auto& c = GetParam();
  auto& session = ConnectedSession();
  session.state = c.before;
  hid.QueueReply(c.reply);
  FlashLoader(session).ReadReply();
  EXPECT_EQ(session.state, c.after);
  EXPECT_EQ(ReadLines(kSendLog), c.send_log);
  EXPECT_EQ(ReadLines(kLoadLog), c.load_log);
}

const auto kAw = LoaderState::AwaitingGo;
const auto kLi = LoaderState::Listening;
const auto kTr = LoaderState::Transferring;
// The go-ahead needs both "OK" and "b_E=1" with two spaces after it; with one space or without
// "OK" the state stays. The acknowledge row contains "b_E=1" too, yet it is only logged as an
// acknowledge, and the zeros inside it do not split the mark as they do for the basic loader. Zero
// bytes are dropped before logging, so a reply of 64 zeros leaves no line, while a line feed
// inside a reply breaks its log entry in two.
INSTANTIATE_TEST_SUITE_P(
    Cases, FlashLoaderReply,
    ::testing::Values(
        ReplyCase{kAw, "OK b_E=1  ", kTr, {" HID <<= \"OK b_E=1  \" "}, {}},
        ReplyCase{kAw, "b_E=1  ", kAw, {" HID <<= \"b_E=1  \" "}, {}},
        ReplyCase{kAw, "OK b_E=1 ", kAw, {" HID <<= \"OK b_E=1 \" "}, {}},
        ReplyCase{kLi, "OK b_E=1  ", kLi, {" HID <<= \"OK b_E=1  \" "}, {}},
        ReplyCase{kAw, std::string("WeAct:\0\0\x03 b_E=1  ; Sx", 22), kAw, {}, {" HID << CMD_Ack "}},
        ReplyCase{kLi, std::string("\0line\nfeed", 10), kLi, {" HID <<= \"line", "feed\" "}, {}},
        ReplyCase{kLi, std::string(64, '\0'), kLi, {}, {}}));

TEST_F(FlashLoaderTest, ASignatureReplyIsTakenOnceAndLaidOverLaterCommands) {
  FlashLoader loader(ConnectedSession());
  hid.QueueReply("OK; Sx1x; 10,20,30,40,50,60;");
  loader.ReadReply();
  EXPECT_EQ(loader.signature(), (std::array<std::uint8_t, 6>{10, 20, 30, 40, 50, 60}));
  // A signature is already held, so this reply is logged like any other and its numbers are
  // ignored.
  hid.QueueReply("OK; Sx1x; 1,2,3,4,5,6;");
  loader.ReadReply();
  EXPECT_EQ(loader.signature()[0], 10);
  EXPECT_EQ(ReadLines(kSendLog),
            (Lines{" CMD_SIGN_TMP =10, 20, 30, 40, 50, 60,  ", " HID <<= \"OK; Sx1x; 10,20,30,40,50,60;\" ",
                   " HID <<= \"OK; Sx1x; 1,2,3,4,5,6;\" "}));
  // The text is "hello world" plus a line feed. The six signature bytes replace its first six
  // characters, "hello ", and "world" follows unchanged.
  loader.SendCommand("Thello world");
  ASSERT_EQ(hid.written.size(), 1u);
  EXPECT_EQ(hid.written[0], ReportFrom(std::string("\x0A\x14\x1E\x28\x32\x3Cworld\n")));
}

TEST_F(FlashLoaderTest, ASignatureEndingInZeroOrOutOfRangeLeavesRoomForTheNextOne) {
  FlashLoader loader(ConnectedSession());
  hid.QueueReply("; Sx1x;1,2,3,4,5,0");  // begins with the mark: no signature
  loader.ReadReply();
  EXPECT_EQ(loader.signature()[0], 0);
  // One character in front of the mark is enough for the signature to be read. It ends in 0, and
  // that leaves it open to replacement by a later reply.
  hid.QueueReply("A; Sx1x;1,2,3,4,5,0");
  loader.ReadReply();
  EXPECT_EQ(loader.signature(), (std::array<std::uint8_t, 6>{1, 2, 3, 4, 5, 0}));
  // 300 does not fit a byte, so the whole reply is dropped and the stored six values stay as they
  // were, not partly overwritten.
  hid.QueueReply("A; Sx1x;7,8,9,10,11,300");
  loader.ReadReply();
  EXPECT_EQ(loader.signature(), (std::array<std::uint8_t, 6>{1, 2, 3, 4, 5, 0}));
  // The stored signature still ends in 0, so this complete one takes its place.
  hid.QueueReply("A; Sx1x;7,8,9,10,11,12");
  loader.ReadReply();
  EXPECT_EQ(loader.signature(), (std::array<std::uint8_t, 6>{7, 8, 9, 10, 11, 12}));
}

// ---- transfer ----------------------------------------------------------------

TEST_F(FlashLoaderTest, AnImageArgumentThatCompletesItselfEndsTheRunInTheNextPass) {
  hid.AddDevice(contracts::kProductIdB, "F HID Bootloader");
  // 1000 bytes fit one block of 16 reports, so the argument alone sends the whole image, and no
  // acknowledge is queued or needed.
  WriteFile("fw.bin", Image(1000));
  auto& session = Session({"fw.bin"});
  FlashLoader(session).Run();
  EXPECT_EQ(session.state, LoaderState::Done);
  EXPECT_EQ(hid.written.size(), 16u);
  EXPECT_EQ(ReadLines(kLoadLog), (Lines{"read file \"fw.bin\" L=2025 C_Load=0", "STOP_LOAD  << 1024 "}));
  // The marker counts the bytes sent, fill included, so it says 1024 for a 1000-byte file. Here it
  // lies in the working folder, not in its parent as with the basic loader.
  EXPECT_EQ(ReadFile(kMarkerFile), ". 1024 Bytes\n> Flash Done !\n> Finish \n");
  // search, the image's one block, three reads, then one transfer pass.
  EXPECT_EQ(sleeper.sleeps, (std::vector<int>{25, 25, 50, 5, 10, 10, 10, 1}));
}

TEST_F(FlashLoaderTest, ALargeImageGoesOutIn104BlockRuns) {
  // 200000 bytes need 196 blocks, the last one partly fill. The first call sends 104 of them,
  // 106496 bytes, and the second the remaining 92.
  WriteFile("fw.bin", Image(200000));
  auto& session = ConnectedSession();
  FlashLoader loader(session);
  loader.TransferImage("fw.bin");
  EXPECT_EQ(session.image.position(), 104 * 1024);
  EXPECT_FALSE(std::filesystem::exists(kMarkerFile));
  // An empty name loads nothing, so the call goes on from the position the first one reached.
  loader.TransferImage("");
  EXPECT_EQ(session.state, LoaderState::Done);
  EXPECT_EQ(session.image.position(), 196 * 1024);
  EXPECT_EQ(ReadLines(kLoadLog).back(), "STOP_LOAD  << 200704 ");
  // One 5 ms sleep for each of the 196 blocks, over both calls.
  EXPECT_EQ(sleeper.sleeps, std::vector<int>(196, 5));
}

TEST_F(FlashLoaderTest, ADeviceThatTakesNoWriteNeverCompletes) {
  WriteFile("fw.bin", Image(2048));
  hid.accept_write = [](std::size_t) { return false; };
  auto& session = ConnectedSession({"fw.bin"});
  session.state = LoaderState::Connected;
  FlashLoader(session).Run();
  EXPECT_EQ(session.image.position(), 0);
  // With no write accepted the position stays at 0, so only the step limit ends the run.
  EXPECT_EQ(session.step, 1001);
  // The single line shows that the file is read once, not again in each pass.
  EXPECT_EQ(ReadLines(kLoadLog).size(), 1u);
  EXPECT_FALSE(std::filesystem::exists(kMarkerFile));
}

TEST_F(FlashLoaderTest, AMissingImageArgumentContinuesTheEarlierImage) {
  WriteFile("fw.bin", Image(200000));
  auto& session = ConnectedSession();
  FlashLoader loader(session);
  loader.TransferImage("fw.bin");
  // A missing file leaves the loaded image and its position alone, so this call sends the 92
  // blocks still due and completes the image. Resetting the position on a failed load would start
  // the transfer over from the first block.
  loader.TransferImage("gone.bin");
  EXPECT_EQ(session.state, LoaderState::Done);
  EXPECT_EQ(session.image.position(), 196 * 1024);
}

TEST_F(FlashLoaderTest, AcknowledgesAfterCompletionSendNothingAndLogCompletionOnce) {
  WriteFile("fw.bin", Image(2048));
  auto& session = ConnectedSession({"fw.bin"});
  // Five acknowledges are queued, but handling one image argument makes three reads, so three are
  // logged. The STOP_LOAD line stands before them because the image is already complete when the
  // first is read.
  for (int i = 0; i < 5; ++i) hid.QueueReply(kAck);
  FlashLoader loader(session);
  RunCommandLine(session, loader);
  EXPECT_EQ(hid.written.size(), 32u);
  EXPECT_EQ(session.state, LoaderState::Done);
  EXPECT_EQ(ReadLines(kLoadLog), (Lines{"read file \"fw.bin\" L=3073 C_Load=0", "STOP_LOAD  << 2048 ",
                                        " HID << CMD_Ack ", " HID << CMD_Ack ", " HID << CMD_Ack "}));
  // Three lines are one completion entry; a second completion would add to the file or to the load
  // log above.
  EXPECT_EQ(ReadLines(kMarkerFile).size(), 3u);
}

TEST_F(FlashLoaderTest, EveryArgumentIsLoggedWithTheCountBeforeItIsHandled) {
  WriteFile("fw.bin", Image(100));
  // "fw.bin.old" is handled as an image although ".bin" is not at its end, which is why the state
  // ends in Transferring. The existing "fw.bin" is not used in its place.
  auto& session = ConnectedSession({"a", "fw.bin.old"});
  FlashLoader loader(session);
  RunCommandLine(session, loader);
  EXPECT_EQ(ReadLines(kParamLog), (Lines{"1 a ParamCount=2", "2 fw.bin.old ParamCount=2"}));
  EXPECT_EQ(session.state, LoaderState::Transferring);  // no such file: nothing loaded
}

TEST(ProgramArguments, EmptyArgumentsArePassedOverAndNotCounted) {
  std::string program = "flash_loader", a = "a", empty, b = "b";
  // The first entry is the program's name and is left out of the result. This array has no closing
  // null pointer, so the count of 4 is what bounds the reading.
  char* argv[] = {program.data(), a.data(), empty.data(), b.data()};
  EXPECT_EQ(platform::ProgramArguments(4, argv), (std::vector<std::string>{"a", "b"}));
}

}  // namespace
}  // namespace loader
