// When the window says an update has stalled, and how Stop and closing the
// window during an update end it.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "box_update/logic/stall_watch.h"
#include "tests/box_update/scene.h"

namespace box_update_test {
namespace {

using std::chrono::seconds;
using Notice = box_update::StallWatch::Notice;

// One step of a run: time passes, then the progress file reads as given
// ("" for none), or the bootloader leaves; then the notice expected.
struct Step {
  int after_s;
  const char* written;  // bytes in the file, "" for no file, "done" for complete
  bool device_left;
  Notice expected;
};

struct StallCase {
  const char* name;
  std::vector<Step> steps;
};

std::optional<progress::ProgressRecord> Record(const std::string& written) {
  if (written.empty()) return std::nullopt;
  if (written == "done") return progress::ProgressRecord{"fw.bin", 4096, 4096, true};
  return progress::ProgressRecord{"fw.bin", 4096, std::stoull(written), false};
}

class StallRule : public testing::TestWithParam<StallCase> {};

TEST_P(StallRule, NoticesWhatTheUserShouldKnow) {
  box_update::StallWatch watch(seconds(15));
  auto now = std::chrono::steady_clock::time_point{} + seconds(100);
  watch.Start(now);
  int step = 0;
  for (const Step& s : GetParam().steps) {
    now += seconds(s.after_s);
    if (s.device_left) {
      watch.DeviceLeft();
    } else {
      watch.Progress(now, Record(s.written));
    }
    EXPECT_EQ(watch.Check(now), s.expected) << "step " << step;
    ++step;
  }
}

const Notice kNone = Notice::None;
const Notice kStill = Notice::NoProgress;
const Notice kLeft = Notice::BoxLeft;

INSTANTIATE_TEST_SUITE_P(
    Cases, StallRule,
    testing::Values(
        StallCase{"BytesMoving", {{5, "1024", false, kNone}, {10, "2048", false, kNone},
                                  {14, "3072", false, kNone}}},
        StallCase{"BytesStopThenResume", {{1, "1024", false, kNone}, {14, "1024", false, kNone},
                                          {1, "1024", false, kStill}, {30, "1024", false, kStill},
                                          {1, "2048", false, kNone}}},
        StallCase{"NoFileAtAll", {{14, "", false, kNone}, {1, "", false, kStill}}},
        StallCase{"FileVanishesMidway", {{1, "1024", false, kNone}, {5, "", false, kNone},
                                         {10, "", false, kStill}}},
        StallCase{"RemovalDuringTheImage", {{1, "1024", false, kNone}, {1, "", true, kLeft},
                                            {30, "1024", false, kLeft},
                                            {1, "2048", false, kNone}}},
        StallCase{"CompleteImageThenRestart", {{1, "done", false, kNone}, {1, "", true, kNone},
                                               {60, "done", false, kNone}}},
        StallCase{"NewImageAfterACompleteOne",
                  {{1, "done", false, kNone}, {5, "0", false, kNone}, {15, "0", false, kStill}}}),
    [](const testing::TestParamInfo<StallCase>& info) { return std::string(info.param.name); });

TEST(StallRule, TheLineNamesTheLimit) {
  const box_update::StallWatch watch(seconds(15));
  EXPECT_EQ(watch.Text(Notice::None), "");
  EXPECT_NE(watch.Text(Notice::NoProgress).find("15 s"), std::string::npos);
  EXPECT_NE(watch.Text(Notice::BoxLeft), "");
}

// ---- the window's logic around one run ----

void Armed(Scene& scene) {
  scene.Put("_load_2_tmp.bat", "@echo off\nloader \"fw.rev7.bin\"\n");
  scene.Put("D1.txt", "d1");
  scene.Put("D3.txt", "1\n2\n3\n4\n5\n");
  scene.Start();
  scene.form.But_DClick();
}

TEST(StopDuringAnUpdate, StopsOnlyWhenTheUserSaysYes) {
  for (bool yes : {false, true}) {
    Scene scene;
    Armed(scene);
    scene.view.confirm = yes;
    scene.runner.while_running = [&] {
      scene.form.But_StopClick();
      scene.form.But_StopClick();  // a second click while stopping asks nothing
    };
    scene.Device(true, kHidDesc);
    SCOPED_TRACE(yes);
    EXPECT_EQ(scene.runner.stops, yes ? 1 : 0);
    EXPECT_EQ(scene.view.questions.size(), yes ? 1u : 2u);
    EXPECT_EQ(scene.view.questions.front(), box_update::kStopQuestion);
    EXPECT_TRUE(scene.form.Run_Flag) << "the verdict follows at the next removal";
    scene.form.But_StopClick();  // no script: nothing to stop, nothing asked
    EXPECT_EQ(scene.view.questions.size(), yes ? 1u : 2u);
  }
}

TEST(StopDuringAnUpdate, ClosingTheWindowAsksStopsAndClosesAfterTheScript) {
  for (bool yes : {false, true}) {
    Scene scene;
    Armed(scene);
    scene.view.confirm = yes;
    bool may_close = true;
    scene.runner.while_running = [&] { may_close = scene.form.FormCloseQuery(); };
    scene.Device(true, kHidDesc);
    SCOPED_TRACE(yes);
    EXPECT_FALSE(may_close) << "never closes under a running script";
    EXPECT_EQ(scene.view.questions.size(), 1u);
    EXPECT_EQ(scene.runner.stops, yes ? 1 : 0);
    EXPECT_EQ(scene.view.close_requests, yes ? 1 : 0);
    EXPECT_TRUE(scene.form.FormCloseQuery()) << "closes without a question once idle";
  }
}

TEST(StallDuringAnUpdate, TheTimerAndARemovalShowTheNoticeAndItClears) {
  Scene scene;
  Armed(scene);
  std::vector<std::string> shown_while_running;
  scene.runner.while_running = [&] {
    scene.form.UpdateTimer();  // no progress file yet
    scene.clock.Advance(std::chrono::seconds(box_update::StallLimit()));
    scene.form.UpdateTimer();
    shown_while_running.push_back(scene.view.notices.back());
    scene.Put(progress::kProgressFile, progress::FormatProgress({"fw.bin", 4096, 1024, false}));
    scene.form.UpdateTimer();
    shown_while_running.push_back(scene.view.notices.back());
    scene.Device(false, kHidDesc);  // the bootloader leaves mid-image
    shown_while_running.push_back(scene.view.notices.back());
  };
  scene.Device(true, kHidDesc);
  ASSERT_EQ(shown_while_running.size(), 3u);
  EXPECT_NE(shown_while_running[0].find("No progress"), std::string::npos);
  EXPECT_EQ(shown_while_running[1], "") << "new bytes clear the notice";
  EXPECT_NE(shown_while_running[2].find("left the USB bus"), std::string::npos);
  EXPECT_EQ(scene.view.notices.back(), "") << "cleared when the script has ended";
}

}  // namespace
}  // namespace box_update_test
