// Faults a user can meet in the update window: its folder or files missing,
// scripts that run nothing, stop short or never end, loaders whose logs are
// missing or cut short. The window's logic runs over the real file system and
// starts real scripts with /bin/sh, as the program does; the device arrives
// and leaves as notifications.
#include <unistd.h>

#include <fstream>

#include "box_update/logic/unit1.h"
#include "box_update/ports/form_layout.h"
#include "contracts/bootloaders.h"
#include "files/std_file_system.h"
#include "tests/fakes/fake_clocks.h"
#include "tests/fakes/fake_hid.h"
#include "tests/fakes/form_fakes.h"
#include "tests/fakes/memory_registry.h"
#include "tests/faults/fault_fixture.h"

namespace faults {
namespace {

namespace fs = std::filesystem;
using box_update::Control;

// Runs the script with /bin/sh in its folder, as the program's runner does. A
// script still running at `limit` is killed, as the user would end it.
class ShellRunner final : public box_update::ProcessRunner {
 public:
  bool Run(const box_update::ProcessRequest& request) override {
    auto child = ChildProcess::Start("/bin/sh", {request.script.string()}, request.working_folder);
    if (!child) return false;
    const auto start = std::chrono::steady_clock::now();
    ended_by_itself = child->Wait(limit).has_value();
    took = std::chrono::steady_clock::now() - start;
    return true;
  }
  bool Stop() override { return false; }  // these runs never wait nested
  std::chrono::milliseconds limit{kRunLimit};
  bool ended_by_itself = false;
  std::chrono::steady_clock::duration took{};
};

class UpdateFaults : public FaultStage {
 protected:
  void SetUp() override {
    FaultStage::SetUp();
    previous_ = fs::current_path();
    start_ = root_ / "start";
    tmp_ = start_ / "_tmp_";
    fs::create_directories(tmp_);
    fs::current_path(start_);
    NewWindow();
  }
  void TearDown() override {
    fs::current_path(previous_);
    FaultStage::TearDown();
  }

  void Write(const std::string& name, const std::string& text) const {
    std::ofstream(tmp_ / name, std::ios::binary) << text;
  }

  // A script whose second line names the image, then the given commands.
  void WriteScript(const std::string& name, const std::string& commands) const {
    Write(name, ": update script\n: \"fw.rev2.bin\"\n" + commands + "\n");
  }

  void WriteWindowFiles() const {
    WriteScript(box_update::kMainScript, "");
    Write("D1.txt", "Connect the box.\r\n");
    Write("D3.txt", "Press the button on the box.\r\nWait.\r\n\r\nThe box restarts.\r\n\r\nDone.\r\n");
  }

  // Start, DONE, the bootloader arrives (the script runs), then it leaves.
  void RunUpdate(const std::string& product) {
    hid_.AddDevice(contracts::kProductIdA, product);
    form_->FormCreate();
    form_->FormActivate();
    form_->But_DClick();
    form_->UsbChange(true, "@input.inf,%hid.devicedesc%;USB Input Device", "", "");
    form_->UsbChange(false, "", "", "");
  }

  // A window as the program creates it, over fresh ports.
  void NewWindow() {
    view_ = box_update_test::FakeView();
    hid_ = testing_support::FakeHid();
    form_ = std::make_unique<box_update::TForm1>(
        box_update::FormPorts{view_, files_, runner_, hid_, registry_, source_, time_, clock_});
  }

  std::string Verdict() const {
    for (const auto& line : view_.lines) {
      if (line.find("-??") != std::string::npos || line.find("-ok") != std::string::npos) return line;
    }
    return {};
  }

  fs::path previous_, start_, tmp_;
  box_update_test::FakeView view_;
  box_update::StdFileSystem files_;
  ShellRunner runner_;
  testing_support::FakeHid hid_;
  box_update::MemoryRegistry registry_;
  box_update_test::FakeSource source_;
  box_update_test::FixedTimeFormat time_;
  testing_support::ManualClock clock_;
  std::unique_ptr<box_update::TForm1> form_;
};

// Missing or short files stop the window's step at hand with a shown error;
// the window stays usable and nothing crashes.
TEST_F(UpdateFaults, MissingWindowFilesShowAnErrorAndStopOnlyTheirStep) {
  struct Case {
    const char* fault;
    const char* remove;          // file (or folder) taken away
    const char* script_content;  // replaces the main script when set
    bool text_shown;             // the text area visible after activation
    bool done_fails;             // pressing DONE shows an error
  };
  const Case cases[] = {
      {"script missing", box_update::kMainScript, nullptr, false, false},
      {"script with one line", nullptr, "flash_loader \"fw.bin\"\n", false, false},
      {"D1.txt missing", "D1.txt", nullptr, false, false},
      {"D3.txt missing", "D3.txt", nullptr, true, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.fault);
    TearDown();
    SetUp();
    WriteWindowFiles();
    if (c.remove) fs::remove(tmp_ / c.remove);
    if (c.script_content) Write(box_update::kMainScript, c.script_content);

    form_->FormCreate();
    EXPECT_TRUE(view_.errors.empty());
    form_->FormActivate();
    EXPECT_EQ(view_.errors.size(), c.text_shown ? 0u : 1u);
    EXPECT_EQ(view_.visible[Control::RichEdit1], c.text_shown);
    form_->But_DClick();
    EXPECT_EQ(view_.errors.size(), (c.text_shown ? 0u : 1u) + (c.done_fails ? 1u : 0u));
    EXPECT_EQ(form_->Bat_Armed, box_update::kMainScript);
    EXPECT_FALSE(view_.visible[Control::But_D]);
  }
}

TEST_F(UpdateFaults, MissingTmpFolderShowsAnErrorAndTheWindowIgnoresDevices) {
  fs::remove_all(tmp_);
  form_->FormCreate();
  ASSERT_EQ(view_.errors.size(), 1u);
  EXPECT_EQ(form_->Usb_Mon, nullptr);
  EXPECT_EQ(view_.captions[Control::Form1], box_update::kDesignedTitle);
  form_->FormActivate();
  EXPECT_EQ(view_.errors.size(), 2u);
  EXPECT_EQ(fs::current_path(), start_);
}

// Scripts that run nothing, leave logs cut short, or never end: the update
// ends, and the removal that follows gives a failed verdict, never success.
TEST_F(UpdateFaults, ScriptsThatFailGiveAFailedVerdict) {
  const std::string flash = "\"" + kFlashLoader.string() + "\"";
  const std::string basic = "\"" + kBasicLoader.string() + "\"";
  struct Case {
    const char* fault;
    const char* product;  // picks the script
    bool version_1;       // the version "-1" chosen: one image, judged from the log alone
    const char* script;
    std::string commands;
    std::vector<std::string> box_options;  // the virtual box runs when not empty
    std::string verdict;
  };
  const Case cases[] = {
      {"tmp files missing", "F HID Bootloader", false, box_update::kMainScript, "exit 0", {}, " Y-?? ;"},
      {"loader logs missing",
       "F HID-2 Bootloader",
       false,
       "_load_2-2_tmp.bat",
       "exit 0",
       {},
       "firmware: Y-??; T-??; "},
      {"loader log cut short",
       "KAVORIN #1",
       false,
       "_load_3_tmp.bat",
       "printf 'read file \"fw.bin\" L=4025 C_Load=0\\nSTOP_LO' > HID_Load.log",
       {},
       "firmware: Y-??; T-??; "},
      {"device vanishes under the real loader",
       "KAVORIN #1",
       true,
       "1_load_3_tmp.bat",
       basic + " fw.bin",
       {"--vanish-after", "2"},
       "firmware: Y-??; "},
      {"script never ends, loader never ran",
       "F HID-2 Bootloader",
       false,
       "_load_2-2_tmp.bat",
       "exec sleep 600",
       {},
       "firmware: Y-??; T-??; "},
      // Killed after its loader finished: the logs tell, and they say success.
      {"script never ends after its loader",
       "F HID-2 Bootloader",
       true,
       "1_load_2-2_tmp.bat",
       flash + " fw.bin; exec sleep 600",
       {"--run-ms", "60000"},
       "firmware: Y-ok ; Update successfully completed."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.fault);
    TearDown();
    SetUp();
    if (c.version_1) {
      view_.checked[Control::RadBut_V_0] = false;
      view_.checked[Control::RadBut_V_1] = true;
      WriteScript("1_load_2_tmp.bat", "");
    }
    const bool hangs = std::string(c.fault).find("never ends") != std::string::npos;
    runner_.limit = hangs ? std::chrono::seconds(10) : std::chrono::milliseconds(kRunLimit);
    WriteWindowFiles();
    MakeImage(tmp_ / "fw.bin", 20000);
    WriteScript(c.script, c.commands);
    if (!c.box_options.empty()) StartBox(c.box_options);

    RunUpdate(c.product);
    StopBox();
    EXPECT_TRUE(view_.errors.empty()) << view_.errors.front();
    EXPECT_FALSE(form_->Run_Flag);
    EXPECT_EQ(runner_.ended_by_itself, !hangs);
    const std::string verdict = Verdict();
    EXPECT_EQ(verdict.rfind(c.verdict, 0), 0u) << verdict;
    // A failed update keeps every log for whoever looks into it; a good one
    // clears them away.
    const bool failed = verdict.find("-??") != std::string::npos;
    if (c.commands.find("HID_Load.log") != std::string::npos || !c.box_options.empty()) {
      EXPECT_EQ(fs::exists(tmp_ / "HID_Load.log"), failed);
    }
  }
}

}  // namespace
}  // namespace faults

#if BOX_WITH_PACKAGE_UPDATE
#include "package_update/update_scripts.h"

namespace faults {
namespace {

// Two images with the basic loader (v_107_5_enc.bin, then the firmware) from
// a script as package_update writes it and from the demo's: the box restarts
// after the first image, and the script waits for that before the second
// loader run, so both images arrive whole and the verdict is a success.
TEST_F(UpdateFaults, TwoImagesWithTheBasicLoaderBothArrive) {
  package::ScriptPlan plan;
  plan.name = box_update::kMainScript;
  plan.image = "box_fw.v108.bin";
  plan.version = "0";
  plan.loader = package::LoaderChoice::Basic;
  plan.second_transfer = plan.has_second_image = true;
  const fs::path demo = DEMO_TMP_FOLDER;
  for (const char* source : {"package_update", "demo"}) {
    SCOPED_TRACE(source);
    TearDown();
    SetUp();
    WriteWindowFiles();
    if (std::string(source) == "demo") {
      fs::copy_file(demo / box_update::kMainScript, tmp_ / box_update::kMainScript,
                    fs::copy_options::overwrite_existing);
      fs::copy_file(demo / "flash_steps.sh", tmp_ / "flash_steps.sh");
    } else {
      Write(box_update::kMainScript, package::ScriptText(plan));
    }
    // The script runs ./flash_loader_basic; through the link it finds its library.
    fs::create_symlink(kBasicLoader, tmp_ / "flash_loader_basic");
    MakeImage(tmp_ / "v_107_5_enc.bin", 6000);
    MakeImage(tmp_ / "box_fw.v108.bin", 5900);  // as many blocks, other bytes
    StartBox({}, tmp_ / "box_fw.v108.bin");

    RunUpdate("F HID Bootloader");
    const auto results = StopBox();
    ASSERT_EQ(results.size(), 2u);
    EXPECT_NE(results[0].find("bytes=6144 result=mismatch"), std::string::npos) << results[0];
    EXPECT_NE(results[1].find("result=match"), std::string::npos) << results[1];
    EXPECT_TRUE(runner_.ended_by_itself);
    EXPECT_EQ(Verdict(), "T-ok ; Y-ok ; Update successfully completed.");
  }
}

}  // namespace
}  // namespace faults
#endif  // BOX_WITH_PACKAGE_UPDATE
