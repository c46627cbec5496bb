// A box that leaves the bus while the script runs, at each moment of the
// transfer: the window's verdict, the note beside it and the files it keeps.
// The loaders' logs are written as they write them; flash_loader, which
// keeps its position and sends the rest into the bootloader that came back,
// logs a whole image, so only the window can tell the image is broken.
#include <gtest/gtest.h>

#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "box_update/logic/window_texts.h"
#include "contracts/bootloaders.h"
#include "contracts/file_names.h"
#include "contracts/log_lines.h"
#include "contracts/progress_format.h"
#include "tests/box_update/scene.h"

namespace box_update_test {
namespace {

namespace fs = std::filesystem;

constexpr std::uint64_t kLength = 8192;  // every image: eight blocks
const std::string kSecond = contracts::kSecondImage;

// What the loader, the script and the box do while the script runs.
struct Loader {
  Scene& scene;
  std::string image;

  void Append(const std::string& name, const std::string& line) {
    const fs::path file = scene.tmp() / name;
    const std::string before = fs::exists(file) ? testing_support::ReadFile(file) : "";
    scene.Put(name, before + line + "\n");
  }
  void Record(std::uint64_t written, bool complete = false) {
    scene.Put(progress::kProgressFile, progress::FormatProgress({image, kLength, written, complete}));
  }
  void Tick() {
    scene.clock.Advance(std::chrono::milliseconds(250));
    scene.form.ProgressTick();
  }
};
using Step = std::function<void(Loader&)>;

// The loader has found the box.
const Step kTake = [](Loader& run) {
  run.Append(contracts::kSendLog,
             std::string(contracts::kBoxTaken) + "  PID=x572A VID=x483 F HID Bootloader");
};
// An image starts: its "read file" line, then its first record.
Step Load(const std::string& image) {
  return [image](Loader& run) {
    run.image = image;
    run.Append(contracts::kLoadLog, "read file \"" + image + "\" L=9217 C_Load=0");
    run.Record(0);
    run.Tick();
  };
}
// Blocks the box has taken, as the next tick reads them.
Step Blocks(std::uint64_t blocks) {
  return [blocks](Loader& run) {
    run.Record(blocks * 1024);
    run.Tick();
  };
}
// The loader calls the image complete: its lines, then its record, read at
// the next tick; `marker` is where the main script keeps the basic loader's
// marker (none: the load log alone).
Step Complete(const std::string& marker = "") {
  return [marker](Loader& run) {
    run.Append(contracts::kLoadLog, std::string(contracts::kLoadStop) + " " + std::to_string(kLength) + " ");
    if (!marker.empty()) run.Append(marker, std::string(contracts::kFlashDone));
    run.Record(kLength, true);
    run.Tick();
  };
}
const Step kLeave = [](Loader& run) { run.scene.Device(false, kHidDesc); };
const Step kArrive = [](Loader& run) { run.scene.Device(true, kHidDesc); };

struct DepartureCase {
  const char* name;
  const char* product;  // picks the script: the main one (basic loader, markers) or one judged by the log
  bool both_images;     // the version of the second image chosen, and it lies in the package
  std::vector<Step> steps;
  std::string verdict;
  bool note;
};

void PrintTo(const DepartureCase& c, std::ostream* os) { *os << c.name; }

class BoxLeavesDuringTheScript : public testing::TestWithParam<DepartureCase> {};

TEST_P(BoxLeavesDuringTheScript, TheVerdictSaysWhatTheBoxHolds) {
  const DepartureCase& c = GetParam();
  Scene scene;
  ArmMainScript(scene);
  for (const char* script :
       {"_load_2-2_tmp.bat", "1_load_2-2_tmp.bat", "_load_3_tmp.bat", "1_load_3_tmp.bat"}) {
    scene.Put(script, "@echo off\n");
  }
  scene.hid.AddDevice(contracts::kProductIdA, c.product);
  if (c.both_images) scene.Put(kSecond, "image");
  scene.view.ChooseVersion(c.both_images ? Control::RadBut_V_0 : Control::RadBut_V_1);
  scene.Put("1_load_2_tmp.bat", "@echo off\n");
  Loader run{scene, ""};
  scene.runner.while_running = [&] {
    for (const Step& step : c.steps) step(run);
  };
  scene.Device(true, kHidDesc);
  // The box's restart after the script, should no removal have come during it.
  if (scene.form.Run_Flag) scene.Device(false, kHidDesc);

  const bool success = c.verdict.find("-??") == std::string::npos;
  // A good verdict is followed by the closing message's lines.
  const std::size_t after = success ? box_update::texts::ClosingMessage("").size() : 0;
  ASSERT_GT(scene.view.appended.size(), after);
  EXPECT_EQ(scene.view.appended[scene.view.appended.size() - 1 - after], c.verdict);
  for (const std::string& line : scene.view.lines) {
    if (!success) {
      EXPECT_EQ(line.find("successfully"), std::string::npos) << line;
    }
    EXPECT_NE(line, box_update::texts::kDisconnectedDuringUpdate) << "a note in the text area";
  }
  const bool closing = scene.view.lines.back() == "  " + std::string(BOX_TEST_WEB_ADDRESS);
  EXPECT_EQ(closing, success) << "the closing message";
  const std::string note = scene.view.notices.empty() ? "" : scene.view.notices.back();
  EXPECT_EQ(note, c.note ? box_update::texts::kDisconnectedDuringUpdate : "");
  if (!success) {
    // A failed verdict deletes nothing the loaders logged.
    EXPECT_TRUE(scene.Has(contracts::kSendLog));
    EXPECT_TRUE(scene.Has(contracts::kLoadLog));
  }
}

const char* const kMain = "F HID Bootloader";   // the main script, the basic loader
const char* const kLog = "F HID-2 Bootloader";  // a script judged by the load log, flash_loader
const std::string kY = contracts::kImageMarker;
const std::string kT = contracts::kSecondImageMarker;

INSTANTIATE_TEST_SUITE_P(
    Moments, BoxLeavesDuringTheScript,
    testing::Values(
        // flash_loader: the loader finds the box again before the image starts,
        // and sends it whole.
        DepartureCase{"BeforeTheImage",
                      kLog,
                      false,
                      {kTake, kLeave, kArrive, kTake, Load("fw.bin"), Blocks(4), Complete()},
                      "firmware: Y-ok ; Update successfully completed.",
                      false},
        // flash_loader keeps its position: the rest goes into a bootloader that
        // never saw the beginning, and the loader logs a whole image.
        DepartureCase{"AfterTheFirstBlock",
                      kLog,
                      false,
                      {kTake, Load("fw.bin"), Blocks(1), kLeave, Blocks(1), kArrive, Blocks(5), Complete()},
                      "firmware: Y-??; ",
                      true},
        DepartureCase{"MidImage",
                      kLog,
                      false,
                      {kTake, Load("fw.bin"), Blocks(4), kLeave, kArrive, Blocks(6), Complete()},
                      "firmware: Y-??; ",
                      true},
        // Back so fast that the loader completes before the window's next read:
        // the arrival came first, so the completion proves nothing.
        DepartureCase{"MidImageBackAtOnce",
                      kLog,
                      false,
                      {kTake, Load("fw.bin"), Blocks(7), kLeave, kArrive, Complete()},
                      "firmware: Y-??; ",
                      true},
        // The box restarts after its last block: nothing changes.
        DepartureCase{"AfterTheLastBlock",
                      kLog,
                      false,
                      {kTake, Load("fw.bin"), Blocks(4), Complete(), kLeave, kArrive},
                      "firmware: Y-ok ; Update successfully completed.",
                      false},
        // The box restarted the moment it took its last block, before the
        // loader had published the completion: the next read, before the box
        // is back, tells.
        DepartureCase{"AfterTheLastBlockRecordLate",
                      kLog,
                      false,
                      {kTake, Load("fw.bin"), Blocks(7), kLeave, Complete(), kArrive},
                      "firmware: Y-ok ; Update successfully completed.",
                      false},
        // The basic loader sends its first block at once and then waits for an
        // acknowledge the fresh bootloader never sends: no image, and the
        // departure is why.
        DepartureCase{"BasicLoaderRightAfterTakingTheBox",
                      kMain,
                      false,
                      {kTake, kLeave, kArrive, Load("box_fw.bin"), Blocks(0)},
                      "firmware:  Y-?? ;",
                      true},
        // A box that leaves while the loader still searches explains nothing.
        DepartureCase{"LeftWhileSearchingAndFailedForAnotherReason",
                      kMain,
                      false,
                      {kLeave, kArrive, kTake, Load("box_fw.bin"), Blocks(3)},
                      "firmware:  Y-?? ;",
                      false},
        // Two images through the main script: the second image whole, the box's
        // restart between them, then the image broken.
        DepartureCase{"MainScriptImageAfterTheSecondImage",
                      kMain,
                      true,
                      {kTake, Load(kSecond), Blocks(8), Complete(kT), kLeave, kArrive, kTake,
                       Load("box_fw.bin"), Blocks(3), kLeave, kArrive, Blocks(5), Complete(kY)},
                      "T-ok ; Y-?? ;",
                      true},
        DepartureCase{"MainScriptSecondImageBroken",
                      kMain,
                      true,
                      {kTake, Load(kSecond), Blocks(3), kLeave, kArrive, Blocks(5), Complete(kT), kLeave,
                       kArrive, kTake, Load("box_fw.bin"), Blocks(8), Complete(kY)},
                      "T-??;  Y-ok ;",
                      true},
        // Two images through flash_loader's script: the load log's second one.
        DepartureCase{"LogScriptSecondImageBroken",
                      "F KAVORIN #1",
                      true,
                      {kTake, Load("box_fw.bin"), Blocks(8), Complete(), kLeave, kArrive, kTake,
                       Load("fw2.bin"), Blocks(2), kLeave, kArrive, Blocks(6), Complete()},
                      "firmware: Y-ok ;T-??; ",
                      true},
        // The same, with the second image not judged: the box holds it broken
        // all the same.
        DepartureCase{"LogScriptUnjudgedImageBroken",
                      "F KAVORIN #1",
                      false,
                      {kTake, Load("box_fw.bin"), Blocks(8), Complete(), kLeave, kArrive, kTake,
                       Load("fw2.bin"), Blocks(2), kLeave, kArrive, Blocks(6), Complete()},
                      "firmware: Y-??; ",
                      true}),
    [](const testing::TestParamInfo<DepartureCase>& param_info) {
      return std::string(param_info.param.name);
    });

// The main script's markers: a broken transfer's marker stays, a good one
// goes as it always has.
TEST(BoxLeavesDuringTheScript, AFailedVerdictKeepsTheBrokenTransfersMarker) {
  Scene scene;
  ArmMainScript(scene);
  scene.hid.AddDevice(contracts::kProductIdA, kMain);
  scene.Put(kSecond, "image");
  scene.view.ChooseVersion(Control::RadBut_V_0);
  Loader run{scene, ""};
  scene.runner.while_running = [&] {
    for (const Step& step : {kTake, Load(kSecond), Blocks(8), Complete(kT), kLeave, kArrive, kTake,
                             Load("box_fw.bin"), Blocks(3), kLeave, kArrive, Blocks(5), Complete(kY)}) {
      step(run);
    }
  };
  scene.Device(true, kHidDesc);
  EXPECT_EQ(scene.view.appended.back(), "T-ok ; Y-?? ;");
  EXPECT_FALSE(scene.Has(kT));
  EXPECT_TRUE(scene.Has(kY));
  EXPECT_TRUE(scene.Has(contracts::kLoadLog));
}

}  // namespace
}  // namespace box_update_test
