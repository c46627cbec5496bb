/*
 * Drives a VirtualBox through its byte requests and an invented clock, so hours pass without
 * waiting. The fixture turns scans, writes and reads into requests for Handle and unpacks the
 * answers; time moves on only when a test hands a later instant to Handle or Tick. A test takes a
 * device id from a scan, writes reports to it and then looks at the results and presence lines the
 * box recorded. The id is part of what is tested: a restart or replug gives a new one, a bounce
 * keeps the old one.
 */
#include "virtual_box/virtual_box.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace vbox {
namespace {

using std::chrono::milliseconds;

struct Found {
  std::uint32_t id;
  std::string product;
};

class VirtualBoxTest : public ::testing::Test {
 protected:
  // The callback is set before PowerOn, because the first arrival is reported during that call and
  // would otherwise be missing from events_.
  void Make(std::vector<DeviceSpec> devices, Behaviour behaviour = {}) {
    box_ = std::make_unique<VirtualBox>(std::move(devices), std::move(behaviour));
    box_->on_presence = [this](const std::string& line) { events_.push_back(line); };
    box_->PowerOn();
  }

  // The answer holds the count in byte 1, followed by one entry per device: four bytes of id, one
  // byte of length and the name. An entry for "Other" takes 4 + 1 + 5 = 10 bytes, so an answer
  // with it alone ends at 12.
  std::vector<Found> Scan(std::uint16_t pid, std::uint16_t vid = 0x0483) {
    std::vector<std::uint8_t> request{'S'};
    PutU16(request, vid);
    PutU16(request, pid);
    const auto answer = box_->Handle(request, now_)->bytes;
    std::vector<Found> found;
    std::size_t at = 2;
    for (int i = 0; i < answer[1]; ++i) {
      const std::uint32_t id = GetU32(&answer[at]);
      const std::size_t length = answer[at + 4];
      found.push_back({id, std::string(answer.begin() + static_cast<long>(at + 5),
                                       answer.begin() + static_cast<long>(at + 5 + length))});
      at += 5 + length;
    }
    // The entries must fill the answer exactly, with nothing left behind the last one.
    EXPECT_EQ(at, answer.size());
    return found;
  }

  // Returns the whole answer, since the pacing test needs its not_before as well as the bytes.
  VirtualBox::Answer Write(std::uint32_t id, std::uint8_t fill) {
    std::vector<std::uint8_t> request{'W'};
    PutU32(request, id);
    request.insert(request.end(), hid::kReportSize, fill);
    return *box_->Handle(request, now_);
  }

  bool Written(std::uint32_t id, std::uint8_t fill) { return Write(id, fill).bytes[1] == 1; }

  // A zero in byte 1 stands for no reply, be it that nothing waits or that the device is away.
  // Otherwise the full report is returned with its padding, which is why the tests compare only
  // the first seven characters.
  std::optional<std::string> Read(std::uint32_t id) {
    std::vector<std::uint8_t> request{'R'};
    PutU32(request, id);
    const auto answer = box_->Handle(request, now_)->bytes;
    if (answer[1] == 0) return std::nullopt;
    return std::string(answer.begin() + 2, answer.end());
  }

  std::unique_ptr<VirtualBox> box_;
  std::vector<std::string> events_;
  // Starts an hour after the clock's epoch, so a default time point lies in the past. It stays put
  // unless a test moves it.
  Clock::time_point now_ = Clock::time_point() + std::chrono::hours(1);
};

TEST_F(VirtualBoxTest, ScansByVendorAndProductInDeviceOrder) {
  Make({{0x572A, "F HID Bootloader"}, {0x572B, "F HID-2 Bootloader"}, {0x572A, "Other"}});
  const auto a = Scan(0x572A);
  ASSERT_EQ(a.size(), 2u);
  EXPECT_EQ(a[0].product, "F HID Bootloader");
  EXPECT_EQ(a[1].product, "Other");
  EXPECT_EQ(Scan(0x572B).size(), 1u);
  EXPECT_TRUE(Scan(0x572C).empty());
  EXPECT_TRUE(Scan(0x572A, 0x0484).empty());
}

TEST_F(VirtualBoxTest, CompleteImageIsComparedAndTheDeviceRestarts) {
  Behaviour behaviour;
  // 100 expected bytes still take a whole block of 16 reports, so the result appears with the
  // sixteenth and counts 1024 bytes.
  behaviour.expected = std::vector<std::uint8_t>(100, 0x44);
  behaviour.leave_ms = 50;
  behaviour.restart_ms = 300;
  Make({{}}, behaviour);
  const std::uint32_t id = Scan(0x572A).at(0).id;

  for (int report = 0; report < 15; ++report) ASSERT_TRUE(Written(id, report == 0 ? 0x44 : 0xFF));
  EXPECT_TRUE(box_->results().empty());
  // Bytes 64 to 99 of the expected image are 0x44 but arrived as 0xFF.
  ASSERT_TRUE(Written(id, 0xFF));
  ASSERT_EQ(box_->results().size(), 1u);
  EXPECT_EQ(Verdict(box_->results()[0]), "mismatch");
  EXPECT_EQ(box_->results()[0].bytes, 1024u);

  // The last block is acknowledged before the device leaves; nothing more is taken.
  EXPECT_EQ(Read(id)->substr(0, 7), std::string("WeAct:\x03"));
  // The device is still found by a scan for another 50 ms, but it takes no more reports once its
  // image is complete.
  EXPECT_FALSE(Written(id, 0));
  box_->Tick(now_ + milliseconds(49));
  EXPECT_EQ(Scan(0x572A).size(), 1u);
  box_->Tick(now_ + milliseconds(50));
  EXPECT_TRUE(Scan(0x572A).empty());
  EXPECT_FALSE(Read(id));
  // The restart time counts from the moment of leaving: 50 + 300 = 350 ms after the image, so at
  // 349 the device is still away.
  box_->Tick(now_ + milliseconds(349));
  EXPECT_TRUE(Scan(0x572A).empty());
  box_->Tick(now_ + milliseconds(350));
  const auto back = Scan(0x572A);
  ASSERT_EQ(back.size(), 1u);
  EXPECT_NE(back[0].id, id);
  EXPECT_EQ(box_->presence_changes(), 3u);
  EXPECT_EQ(events_, (std::vector<std::string>{"arrive 1 572A F HID Bootloader", "leave 1 572A",
                                               "arrive 2 572A F HID Bootloader"}));
}

TEST_F(VirtualBoxTest, MatchingImageAndAcknowledgesReachTheReader) {
  Behaviour behaviour;
  behaviour.expected = std::vector<std::uint8_t>(2048, 0x55);
  Make({{}}, behaviour);
  const std::uint32_t id = Scan(0x572A).at(0).id;
  // No acknowledge waits before the first block is whole.
  EXPECT_FALSE(Read(id));
  for (int report = 0; report < 16; ++report) Written(id, 0x55);
  EXPECT_EQ(Read(id)->substr(0, 7), std::string("WeAct:\x03"));
  // The second block brings the image to 32 reports, or 2048 bytes, and only then is a result
  // recorded.
  for (int report = 0; report < 16; ++report) Written(id, 0x55);
  ASSERT_EQ(box_->results().size(), 1u);
  EXPECT_EQ(Verdict(box_->results()[0]), "match");
}

TEST_F(VirtualBoxTest, VanishedDeviceNeverComesBack) {
  Behaviour behaviour;
  behaviour.vanish_after_blocks = 1;
  Make({{}}, behaviour);
  const std::uint32_t id = Scan(0x572A).at(0).id;
  // The report that completes the block is still accepted; the device is gone for the next one.
  for (int report = 0; report < 16; ++report) EXPECT_TRUE(Written(id, 1));
  EXPECT_FALSE(Written(id, 1));
  box_->Tick(now_ + std::chrono::hours(1));
  EXPECT_TRUE(Scan(0x572A).empty());
  // The presence a watcher can poll: two changes (arrival, removal), none present.
  EXPECT_EQ(box_->Handle({'P'}, now_)->bytes, (std::vector<std::uint8_t>{'P', 2, 0, 0, 0, 0}));
  ASSERT_EQ(box_->results().size(), 1u);
  // No expected image was set, so there is nothing to compare with, and the verdict is neither
  // match nor mismatch.
  EXPECT_EQ(Verdict(box_->results()[0]), "unchecked");
  EXPECT_FALSE(box_->results()[0].complete);
}

// A plug that bounces: the device leaves at once, forgets what it took, and
// comes back as a new device after the restart time.
TEST_F(VirtualBoxTest, ReplugLeavesAndComesBackFresh) {
  Behaviour behaviour;
  behaviour.expected = std::vector<std::uint8_t>(1024, 0x33);
  behaviour.restart_ms = 200;
  Make({{}}, behaviour);
  const std::uint32_t id = Scan(0x572A).at(0).id;
  // These 320 bytes must be forgotten. If they were kept, the image would be full after 11 of the
  // 16 reports sent later, and the twelfth would be refused.
  for (int report = 0; report < 5; ++report) ASSERT_TRUE(Written(id, 0x33));
  box_->Replug(0, now_);
  box_->Replug(0, now_);  // a device away already stays as it is
  EXPECT_EQ(box_->presence_changes(), 2u);
  EXPECT_TRUE(Scan(0x572A).empty());
  EXPECT_FALSE(Written(id, 0x33));
  box_->Tick(now_ + milliseconds(199));
  EXPECT_TRUE(Scan(0x572A).empty());
  box_->Tick(now_ + milliseconds(200));
  const std::uint32_t back = Scan(0x572A).at(0).id;
  EXPECT_NE(back, id);
  for (int report = 0; report < 16; ++report) ASSERT_TRUE(Written(back, 0x33));
  // The transfer cut off by the replug leaves no result of its own, unlike one cut off by a
  // bounce.
  ASSERT_EQ(box_->results().size(), 1u);
  EXPECT_EQ(Verdict(box_->results()[0]), "match");
}

// A bounce mid-image: the device leaves once two blocks arrived, comes back
// fresh at the same place, takes the rest as an image of its own and calls
// neither transfer whole; it does not bounce again.
TEST_F(VirtualBoxTest, BounceLeavesMidImageAndComesBackFreshAtTheSamePlace) {
  Behaviour behaviour;
  behaviour.expected = std::vector<std::uint8_t>(4096, 0x44);
  behaviour.bounce_after_blocks = 2;
  behaviour.bounce_ms = 300;
  Make({{}}, behaviour);
  const std::uint32_t id = Scan(0x572A).at(0).id;
  // 32 reports are the two blocks that set off the bounce, and the last of them is still accepted.
  for (int report = 0; report < 32; ++report) ASSERT_TRUE(Written(id, 0x44));
  EXPECT_TRUE(Scan(0x572A).empty());
  EXPECT_FALSE(Written(id, 0x44));
  EXPECT_FALSE(Read(id)) << "the acknowledge left with the device";
  box_->Tick(now_ + milliseconds(299));
  EXPECT_TRUE(Scan(0x572A).empty());
  box_->Tick(now_ + milliseconds(300));
  // The same id means a host can go on with a record it took before the bounce.
  EXPECT_EQ(Scan(0x572A).at(0).id, id);
  EXPECT_FALSE(Read(id)) << "a fresh bootloader";
  for (int report = 0; report < 32; ++report) ASSERT_TRUE(Written(id, 0x44));
  EXPECT_EQ(Read(id)->substr(0, 7), std::string("WeAct:\x03"));
  // Two more blocks have arrived and the device is still present, so the bounce happens only once.
  EXPECT_EQ(box_->present_count(), 1u);
  // The second transfer is still open and gets its result only here. The two add up to the
  // expected 4096 bytes, yet each counts by itself and stays incomplete.
  box_->Finish();
  ASSERT_EQ(box_->results().size(), 2u);
  for (const auto& result : box_->results()) {
    EXPECT_EQ(result.bytes, 2048u);
    EXPECT_EQ(Verdict(result), "incomplete");
  }
  EXPECT_EQ(events_, (std::vector<std::string>{"arrive 1 572A F HID Bootloader", "leave 1 572A",
                                               "arrive 1 572A F HID Bootloader"}));
}

TEST_F(VirtualBoxTest, PacingSpacesAcceptedReports) {
  Behaviour behaviour;
  behaviour.pace_ms = 1;
  Make({{}}, behaviour);
  const std::uint32_t id = Scan(0x572A).at(0).id;
  // Each accepted report takes the next slot, 1 ms after the one before, even though the clock
  // stands still.
  EXPECT_EQ(Write(id, 1).not_before, now_);
  EXPECT_EQ(Write(id, 1).not_before, now_ + milliseconds(1));
  EXPECT_EQ(Write(id, 1).not_before, now_ + milliseconds(2));
  // The next slot would have been at 3 ms, which has passed by now, so the count starts again from
  // the present instead of letting a burst through.
  now_ += milliseconds(10);  // an idle host earns no credit
  EXPECT_EQ(Write(id, 1).not_before, now_);
  EXPECT_EQ(Write(id, 1).not_before, now_ + milliseconds(1));
}

TEST_F(VirtualBoxTest, FinishRecordsATransferLeftHalfWay) {
  Behaviour behaviour;
  behaviour.expected = std::vector<std::uint8_t>(4096, 7);
  Make({{}}, behaviour);
  const std::uint32_t id = Scan(0x572A).at(0).id;
  // 20 reports are one whole block and a quarter of the next; the result counts all 1280 bytes,
  // not just whole blocks.
  for (int report = 0; report < 20; ++report) Written(id, 7);
  box_->Finish();
  ASSERT_EQ(box_->results().size(), 1u);
  EXPECT_EQ(Verdict(box_->results()[0]), "incomplete");
  EXPECT_EQ(box_->results()[0].bytes, 20u * 64u);
}

// An empty request, an unknown letter and a read with two of its four id bytes give no answer at
// all, which differs from an answer that says no.
TEST_F(VirtualBoxTest, MalformedRequestsGetNoAnswer) {
  Make({{}});
  EXPECT_FALSE(box_->Handle({}, now_));
  EXPECT_FALSE(box_->Handle({'Q'}, now_));
  EXPECT_FALSE(box_->Handle({'R', 1, 0}, now_));
}

}  // namespace
}  // namespace vbox
