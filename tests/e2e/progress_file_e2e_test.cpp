// The loader binaries' progress file, read in a tight loop while they send an
// image to the virtual box: never half a record, never going back, complete
// only once the completion is in the logs, and the logs as they always were.
#include <atomic>
#include <fstream>
#include <iterator>
#include <thread>

#include "contracts/progress_format.h"
#include "tests/e2e/loader_run.h"

namespace e2e {
namespace {

using progress::ProgressRecord;

// What a reader saw of the progress file: each new content once, in order.
struct Sightings {
  std::size_t reads = 0;
  std::vector<std::string> refused;
  std::vector<ProgressRecord> records;
  bool complete_before_stop_load = false;
};

class ProgressFileRun : public LoaderRun {
 protected:
  // Runs the loader while another thread reads the progress file as fast as
  // it can.
  Sightings RunWatched(const std::filesystem::path& program) {
    Sightings seen;
    std::atomic<bool> stop{false};
    std::thread reader([&] {
      std::string last;
      while (!stop.load()) Look(seen, last);
    });
    RunLoader(program, {"fw.bin"});
    stop = true;
    reader.join();
    std::string last = seen.records.empty() ? "" : progress::FormatProgress(seen.records.back());
    Look(seen, last);
    return seen;
  }

  void Look(Sightings& seen, std::string& last) const {
    std::ifstream in(work_ / progress::kProgressFile, std::ios::binary);
    if (!in) return;
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    ++seen.reads;
    if (text == last) return;
    last = text;
    const auto record = progress::ParseProgress(text);
    if (!record) {
      seen.refused.push_back(text);
      return;
    }
    if (record->complete && Count(Lines("HID_Load.log"), "STOP_LOAD  << ") == 0) {
      seen.complete_before_stop_load = true;
    }
    seen.records.push_back(*record);
  }
};

TEST_F(ProgressFileRun, AReaderNeverSeesHalfARecordAndTheLogsStayAsTheyWere) {
  struct Case {
    const char* loader;
    std::filesystem::path program;
    std::optional<std::size_t> ack_limit;  // none: every block acknowledged
    std::filesystem::path marker;
  };
  // Without acknowledges flash_loader's load log holds exactly two lines; the
  // basic loader needs them, and logs none.
  const Case cases[] = {{"flash_loader", kFlashLoader, 0, "work/HID_Load.tmp"},
                        {"flash_loader_basic", kBasicLoader, std::nullopt, "HID_Load.tmp"}};
  const std::uint64_t sent = 200704;  // 196 whole blocks
  for (const auto& c : cases) {
    SCOPED_TRACE(c.loader);
    Fresh();
    vbox::Behaviour behaviour;
    behaviour.ack_limit = c.ack_limit;
    StartBox({{}}, Expecting(MakeImage("fw.bin", 200000), behaviour));
    const Sightings seen = RunWatched(c.program);

    EXPECT_TRUE(seen.refused.empty()) << "a reader met: " << seen.refused.front();
    ASSERT_FALSE(seen.records.empty());
    EXPECT_EQ(seen.records.back(), (ProgressRecord{"fw.bin", sent, sent, true}));
    bool midway = false;
    for (std::size_t i = 0; i < seen.records.size(); ++i) {
      const auto& record = seen.records[i];
      EXPECT_EQ(record.image, "fw.bin");
      EXPECT_EQ(record.length, sent);
      EXPECT_EQ(record.complete, i + 1 == seen.records.size());
      if (i > 0) {
        EXPECT_GE(record.written, seen.records[i - 1].written);
      }
      midway = midway || (record.written > 0 && record.written < sent);
    }
    EXPECT_TRUE(midway) << "no progress between start and end in " << seen.reads << " reads";
    EXPECT_FALSE(seen.complete_before_stop_load);

    const auto results = Results();
    ASSERT_EQ(results.size(), 1u);
    EXPECT_EQ(vbox::Verdict(results[0]), "match");
    EXPECT_EQ(Lines("HID_Send.log"),
              (std::vector<std::string>{"start HID:  PID=x572A VID=x483 F HID Bootloader",
                                        " StatusHID = HID_CONECT  1 "}));
    EXPECT_EQ(Lines("HID_param.log"), std::vector<std::string>{"1 fw.bin ParamCount=1"});
    EXPECT_EQ(Lines("HID_Load.log"),
              (std::vector<std::string>{"read file \"fw.bin\" L=201025 C_Load=0", "STOP_LOAD  << 200704 "}));
    EXPECT_EQ(testing_support::ReadFile(root_ / c.marker), ". 200704 Bytes\n> Flash Done !\n> Finish \n");
    EXPECT_FALSE(Exists(progress::kProgressTempFile));
  }
}

}  // namespace
}  // namespace e2e
