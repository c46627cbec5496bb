// What an arriving or leaving device does to the window: classes, the script
// choice, the HID check's log, and the order of events around a script run.
#include <gtest/gtest.h>

#include "contracts/bootloaders.h"
#include "contracts/file_names.h"
#include "contracts/log_lines.h"
#include "tests/box_update/scene.h"

namespace box_update_test {
namespace {

namespace fs = std::filesystem;

// Every script of every version.
std::vector<std::string> AllScripts() {
  std::vector<std::string> names;
  // The prefix is joined directly to the script name, so the list holds the full product of
  // versions and scripts.
  for (const char* prefix : contracts::kVersionPrefixes) {
    for (const char* script : contracts::kScriptNames) names.push_back(std::string(prefix) + script);
  }
  return names;
}

// Started, every script present, DONE pressed.
void Armed(Scene& scene, bool all_scripts = true) {
  // With all_scripts false only the setup of ArmMainScript remains, which lets a test choose a
  // version whose script is absent.
  if (all_scripts) {
    for (const auto& name : AllScripts()) scene.Put(name, "@echo off\n");
  }
  ArmMainScript(scene);
}

TEST(DeviceReaction, ScriptFollowsProductStringAndVersion) {
  struct Case {
    std::vector<const char*> products;  // bootloaders on the bus
    Control version;
    const char* script;
  };
  // The version gives the prefix: nothing for RadBut_V_0, "1" for RadBut_V_1, "2" for RadBut_V_2.
  // The product string gives the middle: "KAVORIN #1" selects 3 and wins over "F HID-2", which
  // selects 2-2. Anything else, including two matching devices, falls back to 2. So "F HID-2" with
  // RadBut_V_2 yields "2_load_2-2_tmp.bat".
  const Case cases[] = {
      {{}, Control::RadBut_V_0, "_load_2_tmp.bat"},
      {{"STM32 F HID-2 boot"}, Control::RadBut_V_0, "_load_2-2_tmp.bat"},
      {{"KAVORIN #1"}, Control::RadBut_V_0, "_load_3_tmp.bat"},
      {{"KAVORIN #1 F HID-2"}, Control::RadBut_V_0, "_load_3_tmp.bat"},
      {{"F HID-2"}, Control::RadBut_V_2, "2_load_2-2_tmp.bat"},
      {{"KAVORIN #1"}, Control::RadBut_V_1, "1_load_3_tmp.bat"},
      {{}, Control::RadBut_V_1, "1_load_2_tmp.bat"},
      {{"f hid-2"}, Control::RadBut_V_0, "_load_2_tmp.bat"},             // exact case only
      {{"F HID-2", "F HID-2"}, Control::RadBut_V_0, "_load_2_tmp.bat"},  // not exactly one
  };
  for (const auto& c : cases) {
    Scene scene;
    Armed(scene);
    // The bus must be filled before the arrival below, because handling that arrival scans it to
    // choose the script.
    for (auto* product : c.products) scene.hid.AddDevice(contracts::kProductIdA, product);
    // If this product id were scanned too, its "KAVORIN #1" would disturb the choice in the rows
    // that expect another script.
    scene.hid.AddDevice(contracts::kProductIdB, "KAVORIN #1");  // never asked for
    scene.view.ChooseVersion(c.version);
    scene.Device(true, kHidDesc);

    SCOPED_TRACE(c.script);
    ASSERT_EQ(scene.runner.requests.size(), 1u);
    const auto& run = scene.runner.requests[0];
    EXPECT_EQ(run.script, c.script);
    EXPECT_EQ(run.working_folder, scene.tmp());
    EXPECT_TRUE(run.wait);
    EXPECT_TRUE(run.minimise);
    EXPECT_EQ(scene.hid.scanned_pids, std::vector<std::uint16_t>{contracts::kProductIdA});
    EXPECT_EQ(scene.form.Bat_Run, c.script);
    // Starting the script moves its name from Bat_Armed to Bat_Run. Run_Flag then stays set until
    // a removal is judged.
    EXPECT_TRUE(scene.form.Bat_Armed.empty());
    EXPECT_TRUE(scene.form.Run_Flag);
    EXPECT_EQ(scene.view.captions[Control::Form1], "HID usb");
    // The window is told once that the update starts and once that it ended, with no further
    // switching in between.
    EXPECT_EQ(scene.view.under_way_history, (std::vector<bool>{true, false}));
  }
}

TEST(DeviceReaction, CheckHidLogPutsProductAboveLastReadFile) {
  Scene scene;
  Armed(scene);
  scene.hid.AddDevice(contracts::kProductIdA, "Boot F HID-2");
  scene.Device(true, kHidDesc);
  // The product line comes first, then the script text, with its line ends written as CRLF.
  EXPECT_EQ(testing_support::ReadFile(scene.tmp() / "_CheckHid.log"),
            "ProductString->Boot F HID-2\r\n@echo off\r\nloader \"fw.rev7.bin\"\r\n");
}

TEST(DeviceReaction, NoBootloaderWritesNoLog) {
  Scene scene;
  Armed(scene);
  scene.Device(true, kHidDesc);
  EXPECT_FALSE(scene.Has("_CheckHid.log"));
  // Finding no bootloader skips only the log; the fallback script still runs.
  EXPECT_EQ(scene.runner.requests.size(), 1u);
}

TEST(DeviceReaction, ArrivalBeforeDoneOnlyTitlesAndNothingRearms) {
  Scene scene;
  scene.Put("_load_2_tmp.bat", "@echo off\nloader \"fw.rev7.bin\"\n");
  scene.Put("D1.txt", "d1");
  scene.Start();
  scene.Device(true, kHidDesc);
  EXPECT_EQ(scene.view.captions[Control::Form1], "HID usb");
  scene.form.But_DClick();
  EXPECT_TRUE(scene.runner.requests.empty());
  // The first arrival came before DONE and ran nothing, so this one uses the arming. The "0003"
  // arrival finds nothing armed, and the single scan shows that neither of the other two even
  // looks at the bus.
  scene.Device(true, kHidDesc, "0002");
  scene.Device(true, kHidDesc, "0003");  // one script per run of the program
  EXPECT_EQ(scene.runner.requests.size(), 1u);
  EXPECT_EQ(scene.hid.scanned_pids.size(), 1u);
}

TEST(DeviceReaction, MissingScriptIsReportedAndEndsArming) {
  Scene scene;
  Armed(scene, false);
  scene.view.ChooseVersion(Control::RadBut_V_1);
  // A device arriving while the message box is open is handled after it.
  scene.view.on_message = [&] { scene.Device(true, kHidDesc, "0002"); };
  scene.Device(true, std::string(kHidDesc) + " STM Serial");

  EXPECT_EQ(scene.view.messages, std::vector<std::string>{"Not Exists File \"1_load_2_tmp.bat\""});
  EXPECT_TRUE(scene.form.Bat_Armed.empty());
  EXPECT_FALSE(scene.form.Run_Flag);
  EXPECT_EQ(scene.view.captions[Control::Form1], "HID usb");  // the STM title is skipped
  EXPECT_TRUE(scene.runner.requests.empty());

  // Run_Flag was never set, so the removal must leave the text area exactly as it was.
  const auto lines = scene.view.lines;
  scene.Device(false, kHidDesc);
  EXPECT_EQ(scene.view.lines, lines);  // no verdict without a run
}

TEST(DeviceReaction, ClassesSetStatusAndTitle) {
  struct Case {
    bool arrival;
    const char* desc;
    const char* lab_usb;
    const char* title;
  };
  const char* start_title = "DOF Kavorin STM update v.15 _T  ";
  // A null title means the start title stays. The match is case sensitive, so "usb-serial" is no
  // COM device. "STM Serial" sets the title without making the status COM, but adding "USB-SERIAL"
  // gives both. A removal shows " - - -" whatever the description says.
  const Case cases[] = {
      {true, "@usbser.inf,%usbserial.devicedesc%", "COM", nullptr},
      {true, "USB-SERIAL CH340", "COM", nullptr},
      {true, "Serial2", "COM", nullptr},
      {true, "STM Serial", "USB :   ", "STM com"},
      {true, "STM Serial USB-SERIAL", "COM", "STM com"},
      {true, "usb-serial", "USB :   ", nullptr},
      {true, "", "USB :   ", nullptr},
      {false, "USB-SERIAL", " - - -", nullptr},
      {false, kHidDesc, " - - -", nullptr},
  };
  for (const auto& c : cases) {
    Scene scene;
    scene.Start();
    scene.Device(c.arrival, c.desc);
    EXPECT_EQ(scene.view.captions[Control::Lab_USB], c.lab_usb) << c.desc;
    EXPECT_EQ(scene.view.captions[Control::Form1], c.title ? c.title : start_title) << c.desc;
  }
}

TEST(DeviceReaction, UnwritableHidLogEndsArrivalButKeepsArming) {
  Scene scene;
  Armed(scene);
  scene.hid.AddDevice(contracts::kProductIdA, "KAVORIN #1");
  // A folder under the log's name makes opening the log for writing fail.
  fs::create_directory(scene.tmp() / "_CheckHid.log");
  scene.Device(true, kHidDesc);
  EXPECT_EQ(scene.view.errors.size(), 1u);
  // The arming still holds the default name, not the "_load_3_tmp.bat" that the scan would select,
  // so the next arrival scans and chooses afresh.
  EXPECT_EQ(scene.form.Bat_Armed, "_load_2_tmp.bat");
  EXPECT_TRUE(scene.runner.requests.empty());

  fs::remove(scene.tmp() / "_CheckHid.log");
  scene.Device(true, kHidDesc, "0002");
  ASSERT_EQ(scene.runner.requests.size(), 1u);
  EXPECT_EQ(scene.runner.requests[0].script, "_load_3_tmp.bat");
}

TEST(DeviceReaction, RunBatStartsOnlyExistingScripts) {
  Scene scene;
  scene.Start();
  scene.Put("go.bat");
  fs::create_directory(scene.tmp() / "dir.bat");
  // Neither a missing name nor a folder ending in .bat reaches the runner. Only the third call
  // does, with both flags passed on unchanged.
  scene.form.RunBat("missing.bat", true, true);
  scene.form.RunBat("dir.bat", true, true);
  scene.form.RunBat("go.bat", false, false);
  ASSERT_EQ(scene.runner.requests.size(), 1u);
  EXPECT_EQ(scene.runner.requests[0].script, "go.bat");
  EXPECT_FALSE(scene.runner.requests[0].wait);
  EXPECT_FALSE(scene.runner.requests[0].minimise);
}

TEST(DeviceReaction, BadRegistryDataIsShownAndTheDeviceIgnored) {
  Scene scene;
  Armed(scene);
  // The parts of the interface path between the # signs form this registry key, so the arrival
  // below reads the value planted here and finds it is no string.
  scene.registry.SetNonString(std::string(box_update::kUsbEnumKey) + "\\VID_0483&PID_572A\\0009",
                              "DeviceDesc");
  scene.form.Usb_Mon->InterfaceChanged(true, "\\\\?\\USB#VID_0483&PID_572A#0009#{x}");
  EXPECT_EQ(scene.view.errors.size(), 1u);
  EXPECT_TRUE(scene.runner.requests.empty());
  // The failed lookup must not use up the arming: the next readable device still starts the
  // script.
  scene.Device(true, kHidDesc);
  EXPECT_EQ(scene.runner.requests.size(), 1u);
}

TEST(DeviceReaction, ChangesDuringScriptWaitAndFollowInOrder) {
  for (bool removal_first : {true, false}) {
    Scene scene;
    Armed(scene);
    scene.Put("_load_Y.tmp", "> Flash Done !\r\n");
    // The runner calls this in the middle of the run, so everything in it happens while the form
    // is still waiting for the script.
    scene.runner.while_running = [&] {
      EXPECT_TRUE(scene.form.UpdateUnderWay());
      EXPECT_FALSE(scene.form.FormCloseQuery()) << "no closing while a script runs";
      scene.form.But_DClick();
      // The box is ticked in the view before its click handler is called, as a real click would
      // do. The caption checked below shows that the handler changed nothing.
      scene.view.checked[Control::ChBox_1] = true;
      scene.form.ChBox_1Click();
      scene.Device(!removal_first, removal_first ? kHidDesc : "USB-SERIAL");
      // Both orders queue one removal and one serial arrival. The last one handled decides the
      // status label, hence "COM" when the removal goes first and " - - -" otherwise.
      scene.Device(removal_first, removal_first ? "USB-SERIAL" : kHidDesc);
      // Nothing is handled while the script runs.
      EXPECT_EQ(scene.view.captions[Control::Lab_USB], "USB :   ");
      EXPECT_EQ(scene.view.captions[Control::ChBox_1], "1");
    };
    scene.view.ChooseVersion(Control::RadBut_V_1);
    scene.Put("1_load_2_tmp.bat", "@echo off\n");
    scene.Device(true, kHidDesc);

    SCOPED_TRACE(removal_first);
    EXPECT_FALSE(scene.form.UpdateUnderWay());
    EXPECT_TRUE(scene.form.FormCloseQuery());
    // Pressing DONE during the run did not arm a second script.
    EXPECT_EQ(scene.runner.requests.size(), 1u);
    EXPECT_EQ(scene.view.captions[Control::Lab_USB], removal_first ? "COM" : " - - -");
    EXPECT_EQ(scene.view.lines.back(), std::string("  ") + box_update::ClosingWebAddress());
    // The queued removal judged the run as good and deleted the file it had judged; a failed
    // verdict would have kept it.
    EXPECT_FALSE(scene.Has("_load_Y.tmp"));
    EXPECT_FALSE(scene.form.Run_Flag);
    EXPECT_TRUE(scene.view.errors.empty());
  }
}

// A box the loader saw but could not open must not look like no box: once the
// script has ended, the loader's own words (with the fix) are shown; a run
// without such a line shows nothing.
TEST(DeviceReaction, ScanProblemTheLoaderLoggedIsShownAfterTheScript) {
  const std::string problem = "no permission to open /dev/hidraw0 (USB 0483:572a): install the udev rule";
  for (const bool logged : {true, false}) {
    SCOPED_TRACE(logged ? "logged" : "not logged");
    Scene scene;
    ArmMainScript(scene);
    // The log is written during the run, so its line counts as this run's own output.
    scene.runner.while_running = [&] {
      scene.Put(contracts::kSendLog,
                logged ? "Search\n" + std::string(contracts::kScanProblem) + problem + "\n" : "Search\n");
    };
    scene.Device(true, kHidDesc);
    ASSERT_EQ(scene.runner.requests.size(), 1u);
    if (logged) {
      // The rule installed, the box plugged in again: the old line stays in
      // the appended log but is no problem of this run.
      scene.form.But_DClick();
      // The new text is appended to what the log already held. Searching the whole file would find
      // the first run's problem again and raise the error count to two.
      scene.runner.while_running = [&] {
        const std::string before = testing_support::ReadFile(scene.tmp() / contracts::kSendLog);
        scene.Put(contracts::kSendLog, before + "Search\nHID:  PID=x572A\n");
      };
      scene.Device(true, kHidDesc);
      ASSERT_EQ(scene.runner.requests.size(), 2u);
      EXPECT_EQ(scene.view.errors.size(), 1u) << "the earlier run's line is shown again";
    }
    if (!logged) {
      EXPECT_TRUE(scene.view.errors.empty());
      continue;
    }
    ASSERT_EQ(scene.view.errors.size(), 1u);
    // Only the words after the kScanProblem marker are shown, behind a fixed opening sentence.
    EXPECT_EQ(scene.view.errors[0], "The box was found but could not be used: " + problem);
  }
}

}  // namespace
}  // namespace box_update_test
