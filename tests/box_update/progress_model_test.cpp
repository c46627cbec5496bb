// The update's progress as the window shows it: the loader's progress file
// read over time on a clock that moves only when the test says, and the
// window's timer around a script run.
#include <gtest/gtest.h>

#include <optional>

#include "box_update/logic/progress_model.h"
#include "contracts/progress_format.h"
#include "tests/box_update/scene.h"
#include "tests/fakes/form_ports.h"

namespace box_update_test {
namespace {

using box_update::ProgressStage;
using std::chrono::milliseconds;
using std::chrono::seconds;

std::string Record(const std::string& image, std::uint64_t length, std::uint64_t written,
                   bool complete = false) {
  return progress::FormatProgress({image, length, written, complete});
}

constexpr const char* kImage = "box_fw.v108.bin";

TEST(ProgressModel, FileOverTime) {
  struct Step {
    const char* what;
    int after_ms;                        // clock moved before this poll
    std::optional<std::string> content;  // nothing: no file
    ProgressStage stage;
    int percent;
    std::uint64_t bytes;
    std::vector<std::string> label;
  };
  const Step steps[] = {
      {"no file yet", 0, std::nullopt, ProgressStage::Unknown, 0, 0, {}},
      {"first record", 250, Record(kImage, 6144, 1024), ProgressStage::Known, 16, 1024, {kImage, "16 %"}},
      {"too soon to estimate",
       500,
       Record(kImage, 6144, 2048),
       ProgressStage::Known,
       33,
       2048,
       {kImage, "33 %"}},
      // 2048 bytes in the second since the bar began: 3072 left take 2 s.
      {"estimate",
       500,
       Record(kImage, 6144, 3072),
       ProgressStage::Known,
       50,
       3072,
       {kImage, "50 %", "2 s left"}},
      {"garbage", 250, std::string("image=box\nlength=many\n"), ProgressStage::Unknown, 0, 0, {}},
      {"cut short", 250, Record(kImage, 6144, 4096).substr(0, 20), ProgressStage::Unknown, 0, 0, {}},
      {"more written than sent", 250, Record(kImage, 1024, 2048), ProgressStage::Unknown, 0, 0, {}},
      {"never backwards, nor the estimate up",
       250,
       Record(kImage, 6144, 2048),
       ProgressStage::Known,
       50,
       3072,
       {kImage, "50 %", "2 s left"}},
      {"vanished", 250, std::nullopt, ProgressStage::Unknown, 0, 0, {}},
      {"all sent, not yet complete",
       250,
       Record(kImage, 6144, 6144),
       ProgressStage::Known,
       99,
       6144,
       {kImage, "99 %", "0 s left"}},
      {"complete", 250, Record(kImage, 6144, 6144, true), ProgressStage::Known, 100, 6144, {kImage, "100 %"}},
      {"same image sent again starts a new bar",
       2000,
       Record(kImage, 6144, 1024),
       ProgressStage::Known,
       16,
       1024,
       {kImage, "16 %"}},
      {"new image",
       250,
       Record("v_107_5_enc.bin", 2048, 0),
       ProgressStage::Known,
       0,
       0,
       {"v_107_5_enc.bin", "0 %"}},
      {"nothing moved: no estimate",
       1500,
       Record("v_107_5_enc.bin", 2048, 0),
       ProgressStage::Known,
       0,
       0,
       {"v_107_5_enc.bin", "0 %"}},
  };
  fuzz::MemoryFiles files;
  testing_support::ManualClock clock;
  box_update::ProgressModel model(files, clock);
  model.Start();
  for (const Step& step : steps) {
    SCOPED_TRACE(step.what);
    clock.Advance(milliseconds(step.after_ms));
    if (step.content) {
      files.files[progress::kProgressFile] = *step.content;
    } else {
      files.files.erase(progress::kProgressFile);
    }
    const auto shown = model.Poll();
    EXPECT_EQ(shown.stage, step.stage);
    EXPECT_EQ(shown.percent, step.percent);
    EXPECT_EQ(shown.bytes, step.bytes);
    EXPECT_EQ(shown.label, step.label);
  }
}

// While no bytes move the estimate holds, then goes; once they move again it
// is measured afresh, without the pause.
TEST(ProgressModel, NoEstimateWhileNothingMoves) {
  struct Step {
    const char* what;
    int after_ms;
    std::uint64_t written;
    std::optional<seconds> left;
  };
  const Step steps[] = {
      {"first record", 0, 0, std::nullopt},
      {"moving", 250, 1024, std::nullopt},
      // 4096 bytes in the first second: 36864 left take 9 s.
      {"estimate", 750, 4096, seconds(9)},
      {"a pause holds it", 250, 4096, seconds(9)},
      {"still holding", 2500, 4096, seconds(9)},
      {"a few seconds still: none", 250, 4096, std::nullopt},
      {"long still: none", 10000, 4096, std::nullopt},
      {"moving again", 250, 5120, std::nullopt},
      {"too soon again", 500, 6144, std::nullopt},
      // 3072 bytes in the second since: 32768 left take 11 s.
      {"estimate again, without the pause", 500, 8192, seconds(11)},
  };
  fuzz::MemoryFiles files;
  testing_support::ManualClock clock;
  box_update::ProgressModel model(files, clock);
  for (const Step& step : steps) {
    SCOPED_TRACE(step.what);
    clock.Advance(milliseconds(step.after_ms));
    files.files[progress::kProgressFile] = Record(kImage, 40960, step.written);
    const auto shown = model.Poll();
    EXPECT_EQ(shown.left, step.left);
    EXPECT_EQ(shown.label.size(), step.left ? 3u : 2u);
  }
}

TEST(ProgressModel, ElapsedAndLongEstimatesAndNamesFromOutside) {
  fuzz::MemoryFiles files;
  testing_support::ManualClock clock;
  box_update::ProgressModel model(files, clock);
  const std::string name = "..\\images\\" + std::string(60, 'x') + "\r\x01.bin";
  files.files[progress::kProgressFile] = Record(name, 1'048'576, 0);
  EXPECT_EQ(model.Poll().elapsed, seconds(0));
  box_update::ProgressDisplay shown;
  for (std::uint64_t written : {16'384, 32'768, 49'152, 65'536}) {  // 6.4 KB/s
    clock.Advance(milliseconds(2500));
    files.files[progress::kProgressFile] = Record(name, 1'048'576, written);
    shown = model.Poll();
  }
  EXPECT_EQ(shown.elapsed, seconds(10));
  EXPECT_EQ(shown.left, seconds(150));
  EXPECT_EQ(shown.label.back(), "2 min 30 s left");
  EXPECT_EQ(shown.image, "..." + std::string(22, 'x') + "??.bin");

  model.Start();  // a new run forgets the bar: the record's bytes start it afresh
  files.files[progress::kProgressFile] = Record(name, 1'048'576, 1024);
  EXPECT_EQ(model.Poll().elapsed, seconds(0));
}

// The window's timer during a script run: the last run's record is gone
// before the script starts, each tick shows the file as it is then, and the
// end of the script is said; outside a run the timer shows nothing.
TEST(UpdateProgress, TimerShowsTheLoadersProgressDuringTheRun) {
  Scene scene;
  scene.Put(progress::kProgressFile, Record("old.bin", 1024, 1024, true));
  ArmMainScript(scene, Script());
  scene.form.ProgressTick();
  EXPECT_TRUE(scene.view.progress.empty());

  bool stale_seen = true;
  scene.runner.while_running = [&] {
    stale_seen = scene.Has(progress::kProgressFile);
    scene.form.ProgressTick();
    scene.Put(progress::kProgressFile, Record(kImage, 2048, 1024));
    scene.clock.Advance(box_update::kUpdateTimerInterval);
    scene.form.ProgressTick();
  };
  scene.Device(true, kHidDesc);
  EXPECT_FALSE(stale_seen);
  const auto& shown = scene.view.progress;
  ASSERT_EQ(shown.size(), 4u);
  EXPECT_EQ(shown[0].stage, ProgressStage::Unknown);  // as the run starts
  EXPECT_EQ(shown[1].stage, ProgressStage::Unknown);
  EXPECT_EQ(shown[2].label, (std::vector<std::string>{kImage, "50 %"}));
  EXPECT_EQ(shown[3].stage, ProgressStage::Ended);
  EXPECT_EQ(shown[3].label, (std::vector<std::string>{box_update::kUpdateStepEnded}));
  EXPECT_EQ(scene.view.under_way_history, (std::vector<bool>{true, false}));

  scene.form.ProgressTick();  // after the run
  EXPECT_EQ(shown.size(), 4u);
}

// A script that cannot be started ends no update step: nothing is said.
TEST(UpdateProgress, NoEndLineWhenTheScriptDidNotStart) {
  Scene scene;
  ArmMainScript(scene, Script());
  scene.runner.starts = false;
  scene.Device(true, kHidDesc);
  ASSERT_FALSE(scene.view.progress.empty());
  EXPECT_NE(scene.view.progress.back().stage, ProgressStage::Ended);
}

}  // namespace
}  // namespace box_update_test
