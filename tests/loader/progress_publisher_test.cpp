// The loaders' progress records, on the recording sleeper's time: how often they come,
// that they never claim more than the device took, and that the progress file
// changes nothing else the loaders do.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <utility>

#include "contracts/bootloaders.h"
#include "flash_loader/flash_loader.h"
#include "flash_loader_basic/basic_loader.h"
#include "loader_common/append_log.h"
#include "loader_common/loader_main.h"
#include "loader_common/progress_file.h"
#include "loader_fixture.h"
#include "tests/fakes/fake_clocks.h"

namespace loader {
namespace {

namespace fs = std::filesystem;
using progress::ProgressRecord;
using testing_support::kAck;
using testing_support::LoaderFixture;
using testing_support::ReadFile;
using testing_support::ReadLines;
using testing_support::SleepDrivenClock;
using testing_support::WriteFile;

// Every record with the virtual time it came at and the image bytes the
// device had taken by then.
class RecordingSink final : public ProgressSink {
 public:
  struct Entry {
    std::int64_t at_ms;
    std::uint64_t taken;
    ProgressRecord record;
  };

  RecordingSink(platform::MonotonicClock& clock, const testing_support::FakeHid& hid)
      : clock_(clock), hid_(hid) {}

  bool Publish(const ProgressRecord& record) override {
    // `written` holds just the reports the device accepted, so their count times the report size
    // is the most a record may claim at this moment. Returning true means the publisher never has
    // to try again.
    entries.push_back({clock_.NowMs(), hid_.written.size() * hid::kReportSize, record});
    return true;
  }

  std::vector<ProgressRecord> Records() const {
    std::vector<ProgressRecord> records;
    for (const auto& entry : entries) records.push_back(entry.record);
    return records;
  }

  std::vector<Entry> entries;

 private:
  platform::MonotonicClock& clock_;
  const testing_support::FakeHid& hid_;
};

class ProgressPublishing : public ::testing::Test, public LoaderFixture {
 protected:
  ProgressPublishing() { hid.AddDevice(contracts::kProductIdA, "F HID Bootloader"); }

  // A session whose records go to `sink_`, as the programs' go to the file.
  LoaderSession& PublishingSession(std::vector<std::string> arguments) {
    // Session() replaces the session made before, so a reference to the earlier one is dead after
    // this call, and the new one needs its own Attach.
    auto& session = Session(std::move(arguments));
    session.progress.Attach(sink_, clock_);
    return session;
  }

  // Answers every 16th report written with an acknowledge.
  void AcknowledgeEveryBlock() {
    // 16 reports of 64 bytes make one 1024-byte block. The count runs over all reports since it
    // was last cleared, so this fits runs that send no command ahead of the image.
    hid.on_written = [this](const hid::Report&) {
      if (hid.written.size() % 16 == 0) hid.QueueReply(kAck);
    };
  }

  // Must stay declared before sink_, which keeps references to this clock and to the base class's
  // device.
  SleepDrivenClock clock_{sleeper};
  RecordingSink sink_{clock_, hid};
};

// `size` has to be a whole number of 1024-byte blocks: the test expects the record's total to
// equal it, and a loader fills up a shorter last block.
struct LongTransfer {
  const char* loader;
  LoaderBody run;
  std::uint64_t size;
};
void PrintTo(const LongTransfer& c, std::ostream* os) { *os << c.loader; }

class LongTransferProgress : public ProgressPublishing, public ::testing::WithParamInterface<LongTransfer> {};

TEST_P(LongTransferProgress, AtMostFourRecordsASecondNeverAheadOfTheDeviceThenComplete) {
  const auto& c = GetParam();
  WriteFile("fw.bin", Image(c.size));
  AcknowledgeEveryBlock();
  auto& session = PublishingSession({"fw.bin"});
  c.run(session);
  ASSERT_EQ(session.state, LoaderState::Done);

  const auto& entries = sink_.entries;
  ASSERT_GE(entries.size(), 3u);
  EXPECT_EQ(entries.front().record, (ProgressRecord{"fw.bin", c.size, 0, false}));
  EXPECT_EQ(entries.back().record, (ProgressRecord{"fw.bin", c.size, c.size, true}));
  EXPECT_EQ(ReadLines(kLoadLog).back(), "STOP_LOAD  << " + std::to_string(c.size) + " ");
  for (std::size_t i = 1; i < entries.size(); ++i) {
    SCOPED_TRACE("record " + std::to_string(i));
    const auto& entry = entries[i];
    EXPECT_LE(entry.record.written, entry.taken);
    EXPECT_GE(entry.record.written, entries[i - 1].record.written);
    EXPECT_EQ(entry.record.complete, i + 1 == entries.size());
    const std::int64_t gap = entry.at_ms - entries[i - 1].at_ms;
    // The completion comes at once; progress waits a quarter of a second and
    // then comes with the next block, which keeps it close to the device.
    if (!entry.record.complete) {
      EXPECT_GE(gap, ProgressPublisher::kLeastIntervalMs);
    }
    // With the interval of 250 ms a gap stays under 300: the first block that ends after the
    // interval carries the next record.
    EXPECT_LT(gap, ProgressPublisher::kLeastIntervalMs + 50);
  }
  // Counts the started second as a whole one. An end at 10300 ms gives 11 seconds and at most 45
  // records, where the extra one allows for the record at the start.
  const std::int64_t seconds = entries.back().at_ms / 1000 + 1;
  EXPECT_LE(static_cast<std::int64_t>(entries.size()), 4 * seconds + 1);
}

INSTANTIATE_TEST_SUITE_P(BothLoaders, LongTransferProgress,
                         ::testing::Values(LongTransfer{"flash_loader", RunFlashLoader, 1u << 20},
                                           LongTransfer{"flash_loader_basic", RunBasicLoader, 512u * 1024}));

TEST_F(ProgressPublishing, ANewImageAndARestartedOneStartFromNothing) {
  WriteFile("a.bin", Image(3000));
  WriteFile("b.bin", Image(5000));
  WriteFile("empty.bin", "");  // restarts the image that is loaded
  auto& session = PublishingSession({"a.bin", "b.bin", "empty.bin"});
  FlashLoader(session).Run();
  // 3000 bytes count as 3072 and 5000 as 5120, the padded lengths. No record comes between start
  // and completion, since such short transfers end before the interval has passed. The empty file
  // brings b.bin's pair again, under b.bin's name.
  EXPECT_EQ(sink_.Records(), (std::vector<ProgressRecord>{{"a.bin", 3072, 0, false},
                                                          {"a.bin", 3072, 3072, true},
                                                          {"b.bin", 5120, 0, false},
                                                          {"b.bin", 5120, 5120, true},
                                                          {"b.bin", 5120, 0, false},
                                                          {"b.bin", 5120, 5120, true}}));
}

// Only writes the device took count: a device that stops taking them is shown
// where it stopped, and blocks shifted by refused writes end with the length
// that was really sent.
TEST_F(ProgressPublishing, OnlyWritesTheDeviceTookAreCounted) {
  struct Case {
    const char* what;
    std::size_t size;
    std::function<bool(std::size_t)> accept;
    ProgressRecord last;
  };
  // Calls count from 0. In the first row 66 of the calls 0 to 199 leave remainder 2, so 200 - 66 =
  // 134 reports are taken and the record stays incomplete. In the second, 15 reports go through
  // before the ten refusals and 16 after them, 31 * 64 = 1984, and the total moves from the padded
  // 1024 to that length too.
  const Case cases[] = {
      {"every third write refused, none after 200",
       20000,
       [](std::size_t call) { return call < 200 && call % 3 != 2; },
       {"fw.bin", 20480, 134 * 64, false}},
      {"writes 15 to 24 refused",
       1000,
       [](std::size_t call) { return call < 15 || call > 24; },
       {"fw.bin", 1984, 1984, true}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // Device and sink belong to the fixture and outlive a case: the call count must begin at 0
    // again for `accept`, and `taken` must not include the reports of the case before.
    hid.written.clear();
    hid.write_calls = 0;
    sink_.entries.clear();
    hid.accept_write = c.accept;
    WriteFile("fw.bin", Image(c.size));
    auto& session = PublishingSession({"fw.bin"});
    FlashLoader(session).Run();
    ASSERT_FALSE(sink_.entries.empty());
    for (const auto& entry : sink_.entries) EXPECT_LE(entry.record.written, entry.taken);
    EXPECT_EQ(sink_.entries.back().record, c.last);
    EXPECT_EQ(sink_.entries.back().taken, c.last.written);
  }
}

// A sink whose publishes fail at the given calls (counted from 1), as a
// replace fails while a reader holds the file on Windows.
class RefusingSink final : public ProgressSink {
 public:
  RefusingSink(platform::MonotonicClock& clock, std::set<int> refused) : clock_(clock), refused_(refused) {}

  bool Publish(const ProgressRecord&) override {
    // Each attempt gets a number, refused ones too, so {2, 3} refuses both the second attempt and
    // its retry.
    const bool accepted = refused_.count(++calls_) == 0;
    attempts.push_back({clock_.NowMs(), accepted});
    return accepted;
  }

  std::vector<std::pair<std::int64_t, bool>> attempts;

 private:
  platform::MonotonicClock& clock_;
  std::set<int> refused_;
  int calls_ = 0;
};

TEST(ProgressRetry, AFailedPublishIsTriedAgainOnTheNextTickThenAtTheNormalPace) {
  struct Case {
    const char* what;
    std::set<int> refused;
    std::vector<std::pair<std::int64_t, bool>> attempts;
  };
  // StartImage publishes at 0 and the next record is due at 250. A single refusal is made good at
  // 251, and the pace then counts from there: 501. After a second refusal in a row the publisher
  // waits a whole interval from 251 instead of trying at 252. A completion refused at 600 and 601
  // is left alone by the later ticks until Finish at 603.
  const Case cases[] = {
      {"none refused", {}, {{0, true}, {250, true}, {500, true}, {600, true}}},
      {"one refused", {2}, {{0, true}, {250, false}, {251, true}, {501, true}, {600, true}}},
      {"refused twice", {2, 3}, {{0, true}, {250, false}, {251, false}, {501, true}, {600, true}}},
      {"the completion refused", {4}, {{0, true}, {250, true}, {500, true}, {600, false}, {601, true}}},
      {"the completion refused twice, the end takes it",
       {4, 5},
       {{0, true}, {250, true}, {500, true}, {600, false}, {601, false}, {603, true}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    testing_support::RecordingSleeper sleeper;
    SleepDrivenClock clock(sleeper);
    RefusingSink sink(clock, c.refused);
    ProgressPublisher publisher;
    publisher.Attach(sink, clock);
    publisher.StartImage("fw.bin", 1000);
    for (int ms = 1; ms < 600; ++ms) {
      sleeper.SleepMs(1);
      publisher.Written(static_cast<std::uint64_t>(ms));
    }
    sleeper.SleepMs(1);
    publisher.Complete(1000);
    // The ticks fall at 601, 602 and 603. Finish comes at 603 without a further sleep and makes an
    // attempt only if the completion is still outstanding.
    for (int tick = 0; tick < 3; ++tick) {
      sleeper.SleepMs(1);
      publisher.Tick();
    }
    publisher.Finish();
    EXPECT_EQ(sink.attempts, c.attempts);
  }
}

// ---- the progress file ------------------------------------------------------

// How a run's progress file fares: absent, working, or kept from being written
// or from being replaced by folders of its names.
enum class FileCase { None, Works, TempBlocked, TargetBlocked };

struct RunOutcome {
  std::map<std::string, std::string> files;
  std::vector<hid::Report> written;
  std::vector<int> sleeps;
  LoaderState state;
  std::int32_t step;
};

// One whole run in a fresh folder `name`/work, with commands, replies and an
// acknowledged image.
RunOutcome RunWithProgressFile(const std::string& name, LoaderBody run, FileCase file_case) {
  // `name` is relative to the current folder, which is process-wide, so it is put back at the end
  // for the next run. The checks in here have to be EXPECT: gtest's ASSERT macros need a function
  // that returns void.
  const fs::path start = fs::current_path();
  fs::create_directories(fs::path(name) / "work");
  fs::current_path(fs::path(name) / "work");
  // A folder under the temporary name cannot be opened as a file; a folder under the final name,
  // with a file in it, cannot be replaced by a rename.
  if (file_case == FileCase::TempBlocked) fs::create_directory(progress::kProgressTempFile);
  if (file_case == FileCase::TargetBlocked) {
    fs::create_directory(progress::kProgressFile);
    WriteFile(fs::path(progress::kProgressFile) / "keep", "x");
  }
  WriteFile("fw.bin", LoaderFixture::Image(6000));

  testing_support::FakeHid hid;
  testing_support::RecordingSleeper sleeper;
  hid.AddDevice(contracts::kProductIdA, "F HID Bootloader");
  hid.QueueReply("OK");
  // Acknowledges come at counts 1, 17, 33 and so on, one later than whole blocks, which makes room
  // for one command report ahead of the image.
  hid.on_written = [&hid](const hid::Report&) {
    if (hid.written.size() % 16 == 1) hid.QueueReply(kAck);
  };
  SleepDrivenClock clock(sleeper);
  ProgressFile progress_file;
  LoaderSession session(hid, sleeper, {"E,1,2,3", "fw.bin", "F,4"});
  if (file_case != FileCase::None) session.progress.Attach(progress_file, clock);
  run(session);
  session.progress.Finish();

  RunOutcome outcome{{}, hid.written, sleeper.sleeps, session.state, session.step};
  // Both folders are read because the loaders differ in where they put their files: the basic
  // loader's marker goes to the parent.
  for (const char* file : {kSendLog, kLoadLog, kParamLog, kMarkerFile}) {
    outcome.files[file] = ReadFile(file);
    outcome.files[std::string("../") + file] = ReadFile(fs::path("..") / file);
  }
  // Asks for a regular file, since the blocking folder of TempBlocked still stands under this
  // name.
  EXPECT_FALSE(fs::is_regular_file(progress::kProgressTempFile)) << "a temporary file was left";
  if (file_case == FileCase::Works) {
    EXPECT_EQ(progress::ParseProgress(ReadFile(progress::kProgressFile)),
              (ProgressRecord{"fw.bin", 6144, 6144, true}));
  }
  if (file_case == FileCase::TempBlocked) {
    EXPECT_FALSE(fs::exists(progress::kProgressFile));
  }
  if (file_case == FileCase::TargetBlocked) {
    EXPECT_TRUE(fs::is_directory(progress::kProgressFile));
  }
  fs::current_path(start);
  return outcome;
}

TEST_F(ProgressPublishing, TheProgressFileChangesNothingElseWhetherItCanBeWrittenOrNot) {
  const std::pair<std::string, LoaderBody> loaders[] = {{"flash_loader", RunFlashLoader},
                                                        {"flash_loader_basic", RunBasicLoader}};
  for (const auto& [loader, run] : loaders) {
    SCOPED_TRACE(loader);
    // Each run needs a folder name of its own: create_directories accepts an existing folder, and
    // leftovers of an earlier run would enter the comparison.
    const RunOutcome plain = RunWithProgressFile(loader + "-none", run, FileCase::None);
    ASSERT_EQ(plain.state, LoaderState::Done);
    // Two runs that did nothing would also be equal, so the plain run must have finished and left
    // a load log in one of the two places.
    ASSERT_NE(plain.files.at(kLoadLog) + plain.files.at("../HID_Load.log"), "");
    for (const auto& [name, file_case] :
         {std::pair{"works", FileCase::Works}, std::pair{"temp-blocked", FileCase::TempBlocked},
          std::pair{"target-blocked", FileCase::TargetBlocked}}) {
      SCOPED_TRACE(name);
      const RunOutcome other = RunWithProgressFile(loader + "-" + name, run, file_case);
      EXPECT_EQ(other.files, plain.files);
      EXPECT_EQ(other.written, plain.written);
      // Equal sleeps show that publishing, even when it fails, adds no pause of its own.
      EXPECT_EQ(other.sleeps, plain.sleeps);
      EXPECT_EQ(other.state, plain.state);
      EXPECT_EQ(other.step, plain.step);
    }
  }
}

}  // namespace
}  // namespace loader
