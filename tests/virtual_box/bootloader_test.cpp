/*
 * Feeds a Bootloader one 64-byte report at a time, with no device, socket or clock in between.
 * Each test fills a Behaviour, passes reports to Receive and checks the returned outcome, the
 * image collected so far and the replies drained through TakeReply. Sixteen reports make a block
 * of 1024 bytes, which is why the loops count in sixteens. Whatever comes before the image may be
 * a command, so the order of the reports decides how each is taken.
 */
#include "virtual_box/bootloader.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

namespace vbox {
namespace {

// Shorter text is filled up with zeros and longer text is cut at the size of a report.
ReportBytes ReportOf(const std::string& bytes) {
  ReportBytes report{};
  std::copy_n(bytes.begin(), std::min(bytes.size(), report.size()), report.begin());
  return report;
}

ReportBytes Data(std::uint8_t fill) {
  ReportBytes report;
  report.fill(fill);
  return report;
}

// Without a zero in the report, find gives npos and the whole report is returned.
std::string TextOf(const ReportBytes& report) {
  std::string text(report.begin(), report.end());
  return text.substr(0, text.find('\0'));
}

const std::string kAck = std::string("WeAct:") + '\x03';

TEST(Bootloader, TellsCommandsFromImageData) {
  struct Case {
    const char* name;
    std::string report;
    bool command;
  };
  // The explicit lengths keep zeros inside the literals. Without the 8, the binary case would end
  // at its first byte and become an all-zero report, which counts as a command here.
  const Case cases[] = {
      {"numeric", std::string("WeAct:E\x01\x02\x03", 10), true},
      {"text", "hello\n", true},
      {"text alone", std::string(64, '\0'), true},
      {"text without line feed", "hello", false},
      {"text then bytes", std::string("hi\n\x01", 4), false},
      {"binary", std::string("\x00\x50\x00\x20\x91\x01\x00\x08", 8), false},
  };
  const Behaviour behaviour;
  for (const auto& c : cases) {
    // Each case needs a fresh box, because one image report turns all later reports into image
    // data.
    Bootloader box(behaviour);
    EXPECT_EQ(box.Receive(ReportOf(c.report)), Bootloader::Outcome::Accepted) << c.name;
    EXPECT_EQ(box.ImageStarted(), !c.command) << c.name;
  }
}

TEST(Bootloader, OnceTheImageStartedEverythingIsImage) {
  const Behaviour behaviour;
  Bootloader box(behaviour);
  box.Receive(Data(0x11));
  box.Receive(ReportOf("WeAct:E"));
  // Two reports of 64 bytes were stored, so the text that looks like a command begins at offset
  // 64.
  ASSERT_EQ(box.image().size(), 128u);
  EXPECT_EQ(box.image()[64], 'W');
}

TEST(Bootloader, AnswersSignatureOnceThenTakesSignedCommands) {
  Behaviour behaviour;
  behaviour.signature = std::array<std::uint8_t, 6>{10, 20, 30, 40, 50, 60};
  behaviour.go_ahead = true;
  behaviour.reply_text = "OK";
  Bootloader box(behaviour);

  box.Receive(ReportOf("WeAct:E\x01\x02\x03"));
  EXPECT_EQ(TextOf(*box.TakeReply()), "OK; Sx1x; 10,20,30,40,50,60;");
  EXPECT_EQ(TextOf(*box.TakeReply()), "OK");
  EXPECT_FALSE(box.TakeReply());

  // The six bytes 0x0a to 0x3c are the signature 10 to 60 from above; with "-E" and the line feed
  // they make 9 bytes. The signature is not announced again.
  box.Receive(ReportOf(std::string("\x0a\x14\x1e\x28\x32\x3c-E\n", 9)));
  EXPECT_FALSE(box.ImageStarted());
  EXPECT_EQ(TextOf(*box.TakeReply()), "OK b_E=1  ");
  EXPECT_EQ(TextOf(*box.TakeReply()), "OK");
}

TEST(Bootloader, AcknowledgesEachBlockUpToTheLimit) {
  Behaviour behaviour;
  behaviour.ack_limit = 2;
  Bootloader box(behaviour);
  int acks = 0;
  // Four blocks are sent with a limit of two, so only reports 16 and 32 bring an acknowledge.
  for (int report = 0; report < 16 * 4; ++report) {
    box.Receive(Data(0x22));
    if (const auto reply = box.TakeReply()) {
      EXPECT_EQ(TextOf(*reply), kAck);
      EXPECT_EQ((report + 1) % 16, 0) << "acknowledged inside a block";
      ++acks;
    }
  }
  EXPECT_EQ(acks, 2);
}

TEST(Bootloader, CompletesAtTheExpectedSizeInWholeBlocks) {
  Behaviour behaviour;
  behaviour.expected = std::vector<std::uint8_t>(1000, 0x33);
  Bootloader box(behaviour);
  // 1000 expected bytes round up to 1024, or 16 reports. The last one differs from the expected
  // data and still completes: Receive judges the size, not the content.
  for (int report = 0; report < 15; ++report) {
    EXPECT_EQ(box.Receive(Data(0x33)), Bootloader::Outcome::Accepted);
  }
  EXPECT_EQ(box.Receive(Data(0xFF)), Bootloader::Outcome::Completed);
}

TEST(Bootloader, FaultsOnDemand) {
  Behaviour refusing;
  refusing.refuse_writes = true;
  EXPECT_EQ(Bootloader(refusing).Receive(ReportOf("WeAct:E")), Bootloader::Outcome::Refused);

  Behaviour vanishing;
  vanishing.vanish_after_blocks = 1;
  Bootloader box(vanishing);
  for (int report = 0; report < 15; ++report) box.Receive(Data(1));
  EXPECT_EQ(box.Receive(Data(1)), Bootloader::Outcome::Vanished);

  Behaviour garbage;
  garbage.garbage = true;
  garbage.go_ahead = true;
  Bootloader noisy(garbage);
  noisy.Receive(ReportOf("WeAct:-"));
  for (int report = 0; report < 16 * 50; ++report) noisy.Receive(Data(2));
  int replies = 0;
  while (const auto reply = noisy.TakeReply()) {
    ++replies;
    const std::string text(reply->begin(), reply->end());
    EXPECT_EQ(text.find(kAck), std::string::npos);
    EXPECT_EQ(text.find("b_E=1"), std::string::npos);
  }
  // One reply answers the command and one each block. Nothing is drained before the end, so this
  // count needs a kReplyQueueLimit of at least 51.
  EXPECT_EQ(replies, 1 + 50);
}

TEST(Bootloader, ReplyQueueIsBounded) {
  const Behaviour behaviour;
  Bootloader box(behaviour);
  for (std::size_t block = 0; block < Bootloader::kReplyQueueLimit + 10; ++block) {
    for (int report = 0; report < 16; ++report) box.Receive(Data(3));
  }
  std::size_t replies = 0;
  while (box.TakeReply()) ++replies;
  EXPECT_EQ(replies, Bootloader::kReplyQueueLimit);
}

// Bytes after the expected ones must all be 0xFF, and an image shorter than expected never
// matches.
TEST(MatchesExpected, ComparesWithTheImageFilledUpWithFF) {
  const std::vector<std::uint8_t> expected = {1, 2, 3};
  EXPECT_TRUE(MatchesExpected({1, 2, 3, 0xFF, 0xFF}, expected));
  EXPECT_TRUE(MatchesExpected({1, 2, 3}, expected));
  EXPECT_FALSE(MatchesExpected({1, 2, 3, 0xFF, 0x00}, expected));
  EXPECT_FALSE(MatchesExpected({1, 2, 4, 0xFF}, expected));
  EXPECT_FALSE(MatchesExpected({1, 2}, expected));
}

}  // namespace
}  // namespace vbox
