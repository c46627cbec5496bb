// When the window says an update has stalled, and when it stops saying so.
#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "box_update/logic/stall_watch.h"
#include "box_update/logic/unit1.h"
#include "box_update/logic/window_texts.h"
#include "contracts/log_lines.h"
#include "tests/box_update/scene.h"

namespace box_update_test {
namespace {

using std::chrono::milliseconds;
using std::chrono::seconds;
using Notice = box_update::StallWatch::Notice;

// One step of a run: time passes, then one thing happens, then the notice
// expected. The progress file is read once a tick; the loader writes it at
// most four times a second and holds the latest bytes back in between.
enum class Event { kFile, kLeft, kArrived, kStop };

struct Step {
  int after_ms;
  Event event;
  const char* written;  // kFile: bytes in the file, "" for none, "done" for complete
  Notice expected;
};

Step File(int after_ms, const char* written, Notice expected) {
  return {after_ms, Event::kFile, written, expected};
}
Step Left(int after_ms, Notice expected) { return {after_ms, Event::kLeft, "", expected}; }
Step Arrived(int after_ms, Notice expected) { return {after_ms, Event::kArrived, "", expected}; }
Step Stop(int after_ms, Notice expected) { return {after_ms, Event::kStop, "", expected}; }

struct StallCase {
  const char* name;
  std::vector<Step> steps;
};

std::optional<progress::ProgressRecord> Record(const std::string& written) {
  if (written.empty()) return std::nullopt;
  if (written == "done") return progress::ProgressRecord{"fw.bin", 8192, 8192, true};
  return progress::ProgressRecord{"fw.bin", 8192, std::stoull(written), false};
}

void PrintTo(const StallCase& c, std::ostream* os) { *os << c.name; }

const char* Name(Notice notice) {
  switch (notice) {
    case Notice::None:
      return "none";
    case Notice::NoProgress:
      return "no progress";
    case Notice::BoxLeft:
      return "box left";
  }
  return "?";
}

class StallRule : public testing::TestWithParam<StallCase> {};

TEST_P(StallRule, NoticesWhatTheUserShouldKnow) {
  box_update::StallWatch watch(seconds(15));
  auto now = std::chrono::steady_clock::time_point{} + seconds(100);
  watch.Start(now);
  int step = 0;
  for (const Step& s : GetParam().steps) {
    now += milliseconds(s.after_ms);
    switch (s.event) {
      case Event::kFile:
        watch.Progress(now, Record(s.written));
        break;
      case Event::kLeft:
        watch.DeviceLeft();
        break;
      case Event::kArrived:
        watch.DeviceArrived(now);
        break;
      case Event::kStop:
        watch.Stopped();
        break;
    }
    EXPECT_STREQ(Name(watch.notice()), Name(s.expected)) << "step " << step;
    ++step;
  }
}

const Notice kNone = Notice::None;
const Notice kStill = Notice::NoProgress;
const Notice kLeft = Notice::BoxLeft;

INSTANTIATE_TEST_SUITE_P(
    Cases, StallRule,
    testing::Values(
        StallCase{"BytesMoving",
                  {File(5000, "1024", kNone), File(10000, "2048", kNone), File(14000, "3072", kNone)}},
        StallCase{"NoFileAtAll", {File(14000, "", kNone), File(1000, "", kStill)}},
        StallCase{"FileVanishesMidway",
                  {File(1000, "1024", kNone), File(5000, "", kNone), File(10000, "", kStill)}},
        // The first new bytes after the notice may have been taken before the
        // stall; only bytes beyond them show the box taking bytes again.
        StallCase{"StillThenMovingAgain",
                  {File(1000, "1024", kNone), File(14000, "1024", kNone), File(1000, "1024", kStill),
                   File(30000, "1024", kStill), File(250, "2048", kStill), File(250, "3072", kNone),
                   File(14000, "3072", kNone), File(1000, "3072", kStill)}},
        StallCase{"LateRecordAfterTheTimeNotice",
                  {File(1000, "1024", kNone), File(15000, "1024", kStill), File(400, "2048", kStill),
                   File(20000, "2048", kStill), File(250, "", kStill), File(250, "2048", kStill)}},
        // Unread at the notice, the file may already have held newer bytes.
        StallCase{"FileUnreadableWhenTheNoticeCame",
                  {File(1000, "1024", kNone), File(15000, "", kStill), File(250, "2048", kStill),
                   File(250, "3072", kStill), File(250, "4096", kNone)}},
        StallCase{"RemovalDuringTheImage",
                  {File(1000, "1024", kNone), Left(100, kLeft), File(250, "2048", kLeft),
                   File(250, "2048", kLeft), File(30000, "3072", kLeft), File(250, "", kLeft),
                   Arrived(5000, kNone), File(14000, "3072", kNone), File(1000, "3072", kStill)}},
        StallCase{"RemovalAfterTheTimeNotice",
                  {File(1000, "1024", kNone), File(15000, "1024", kStill), Left(100, kLeft),
                   File(250, "2048", kLeft), Arrived(3000, kNone)}},
        StallCase{"ArrivalAloneMovesNoBytes",
                  {File(1000, "1024", kNone), Arrived(1000, kNone), File(15000, "1024", kStill),
                   Arrived(1000, kStill)}},
        StallCase{"StopSilencesTheWatch",
                  {File(1000, "1024", kNone), File(15000, "1024", kStill), Stop(100, kNone),
                   File(60000, "1024", kNone), Left(100, kNone)}},
        StallCase{"CompleteImageThenRestart",
                  {File(1000, "done", kNone), Left(1000, kNone), File(60000, "done", kNone)}},
        // The box restarts as soon as its image is done: the record saying so
        // can come after the removal.
        StallCase{"CompletionReadAfterTheRemoval",
                  {File(1000, "7168", kNone), Left(100, kLeft), File(150, "done", kNone),
                   File(60000, "done", kNone)}},
        StallCase{"NewImageAfterACompleteOne",
                  {File(1000, "done", kNone), File(5000, "0", kNone), File(15000, "0", kStill)}}),
    [](const testing::TestParamInfo<StallCase>& param_info) { return std::string(param_info.param.name); });

TEST(StallRule, TheLineNamesTheLimit) {
  const box_update::StallWatch watch(seconds(15));
  EXPECT_EQ(watch.Text(Notice::None), "");
  EXPECT_NE(watch.Text(Notice::NoProgress).find("15 s"), std::string::npos);
  EXPECT_NE(watch.Text(Notice::BoxLeft), "");
}

// ---- the window around one run ----

// What the window shows now, in short.
std::string NoticeShown(const FakeView& view) {
  if (view.notices.empty() || view.notices.back().empty()) return "none";
  if (view.notices.back().find("left the USB bus") != std::string::npos) return "left";
  if (view.notices.back().find("No progress") != std::string::npos) return "still";
  if (view.notices.back() == box_update::texts::kDisconnectedDuringUpdate) return "disconnected";
  return view.notices.back();
}

// The run below goes through `steps` inside the script run; what the window
// showed after each of them is returned, then what it shows once it has ended.
std::vector<std::string> NoticesDuringARun(Scene& scene, const std::vector<std::function<void()>>& steps) {
  std::vector<std::string> shown;
  scene.runner.while_running = [&] {
    for (const auto& step : steps) {
      step();
      shown.push_back(NoticeShown(scene.view));
    }
  };
  scene.Device(true, kHidDesc);
  shown.push_back(NoticeShown(scene.view));
  return shown;
}

TEST(StallDuringAnUpdate, ARemovalIsShownUntilTheBootloaderIsBack) {
  Scene scene;
  ArmMainScript(scene);
  const auto tick = [&scene](milliseconds after, std::uint64_t written) {
    return [&scene, after, written] {
      scene.clock.Advance(after);
      scene.Put(progress::kProgressFile, progress::FormatProgress({"fw.bin", 8192, written, false}));
      scene.form.ProgressTick();
    };
  };
  const auto device = [&scene](bool arrival) {
    return [&scene, arrival] { scene.Device(arrival, kHidDesc); };
  };
  const auto limit = std::chrono::duration_cast<milliseconds>(box_update::StallLimit());
  const auto shown =
      NoticesDuringARun(scene, {tick(milliseconds(250), 1024),
                                device(false),                    // pulled out mid-image
                                tick(milliseconds(250), 2048),    // bytes it took before, written late
                                tick(limit, 2048), device(true),  // the bootloader is back
                                tick(limit, 2048),                // and takes nothing
                                tick(milliseconds(250), 3072),    // maybe held back from before
                                tick(milliseconds(250), 4096)});  // moving again
  // The removal's verdict follows the script: the image failed, and the box
  // left in the middle of it.
  EXPECT_EQ(shown, (std::vector<std::string>{"none", "left", "left", "left", "none", "still", "still", "none",
                                             "disconnected"}));
}

TEST(StallDuringAnUpdate, StopTakesTheNoticeAway) {
  Scene scene;
  ArmMainScript(scene);
  const auto shown = NoticesDuringARun(scene, {[&] { scene.form.ProgressTick(); },  // no progress file yet
                                               [&] {
                                                 scene.clock.Advance(box_update::StallLimit());
                                                 scene.form.ProgressTick();
                                               },
                                               [&] { scene.form.But_StopClick(); },
                                               [&] {
                                                 scene.clock.Advance(box_update::StallLimit() * 2);
                                                 scene.form.ProgressTick();
                                               },
                                               [&] { scene.Device(false, kHidDesc); }});
  EXPECT_EQ(shown, (std::vector<std::string>{"none", "still", "none", "none", "none", "none"}));
}

// Without the udev rule the loader says, a few seconds into its search, that
// it cannot open the box; it searches on. The window says so at the next tick
// instead of a stall notice, through the stall limit and the user pulling the
// box out to plug it in again, until an image starts.
TEST(StallDuringAnUpdate, ABoxThatCannotBeOpenedIsSaidInPlaceOfTheStall) {
  Scene scene;
  ArmMainScript(scene);
  const std::string problem = "no permission to open /dev/hidraw0 (USB 0483:572a): install the udev rule";
  const std::string said = box_update::texts::BoxUnusable(problem);
  const auto log = [&scene](const std::string& lines) {
    return [&scene, lines] {
      scene.Put(contracts::kSendLog, lines);
      scene.clock.Advance(milliseconds(250));
      scene.form.ProgressTick();
    };
  };
  const auto tick = [&scene](milliseconds after, const char* written) {
    return [&scene, after, written] {
      scene.clock.Advance(after);
      if (*written != '\0') {
        scene.Put(progress::kProgressFile,
                  progress::FormatProgress({"fw.bin", 8192, std::stoull(written), false}));
      }
      scene.form.ProgressTick();
    };
  };
  const std::string earlier_run = std::string(contracts::kScanProblem) + "from an earlier run\n";
  scene.Put(contracts::kSendLog, earlier_run);
  const auto shown = NoticesDuringARun(
      scene, {log(earlier_run + "Search\n"),  // an earlier run's line is no problem of this one
              log(earlier_run + "Search\n" + contracts::kScanProblem + problem + "\n"),
              tick(box_update::StallLimit(), ""), [&] { scene.Device(false, kHidDesc); },
              [&] { scene.Device(true, kHidDesc); }, tick(milliseconds(250), "0"),  // the image starts
              tick(box_update::StallLimit(), "0")});
  EXPECT_EQ(shown, (std::vector<std::string>{"none", said, said, said, said, "none", "still", "none"}));
}

}  // namespace
}  // namespace box_update_test
