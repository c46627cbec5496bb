// The verdict at the removal after a script run: every row of the verdict
// table, with the files it deletes and keeps, and the closing message.
#include <gtest/gtest.h>

#include <map>
#include <set>

#include "contracts/file_names.h"
#include "tests/box_update/scene.h"

namespace box_update_test {
namespace {

namespace fs = std::filesystem;

// A good transfer is a C_Load=0 line followed by a STOP_LOAD line with two spaces before the
// arrows. What follows on either line is ignored, but one space or a lower-case c_load fails.
const std::string kGoodPair = "C_Load=0 x\nSTOP_LOAD  << 4096 \n";
const std::string kSuccess = " Update successfully completed.";
// Names are relative to the scripts' folder, so the "../" entry lies one folder above it. A
// success judged from the load log deletes all four.
const std::vector<std::string> kLogFiles = {contracts::kSendLog, contracts::kParamLog,
                                            std::string("../") + contracts::kMarkerFile, contracts::kLoadLog};

// Started and armed as after a run of `bat_run`, the text area holding five
// lines of instructions.
void AfterRun(Scene& scene, const std::string& bat_run, bool v0) {
  ArmMainScript(scene, Script(), "1\r\n2\r\n3\r\n4\r\n5\r\n");
  scene.view.ChooseVersion(v0 ? Control::RadBut_V_0 : Control::RadBut_V_1);
  // These three fields are set by hand to the state a finished script leaves behind, so no runner
  // is involved and the next removal gives the verdict.
  scene.form.Bat_Armed.clear();
  scene.form.Bat_Run = bat_run;
  scene.form.Run_Flag = true;
}

// In the rows judged from tmp files, T is judged only when RadBut_V_0 is chosen and
// v_107_5_enc.bin exists. Without that image a good _load_T.tmp is neither mentioned nor deleted.
// Y is judged in each of these rows, and each part that is good loses its own file even when the
// other part failed.
TEST(FlashVerdict, EveryRowJudgesAndDeletesOnlyWhatWasGood) {
  struct Case {
    const char* bat_run;
    bool v0;
    std::map<std::string, std::string> files;
    std::string verdict;
    std::set<std::string> deleted;
  };
  const std::set<std::string> logs(kLogFiles.begin(), kLogFiles.end());
  const Case cases[] = {
      // Judged from the load log.
      {"_load_3_tmp.bat",
       true,
       {{"HID_Load.log", kGoodPair + kGoodPair}},
       "firmware: Y-ok ;T-ok ;" + kSuccess,
       logs},
      {"2_load_2-2_tmp.bat",
       true,
       {{"HID_Load.log", "C_Load=0\rSTOP_LOAD  <<\rC_Load=0\rSTOP_LOAD  <<"}},
       "firmware: Y-ok ;T-ok ;" + kSuccess,
       logs},
      {"_load_2-2_tmp.bat",
       true,
       {{"HID_Load.log", kGoodPair + "C_Load=1\nSTOP_LOAD  <<\n"}},
       "firmware: Y-ok ;T-??; ",
       {}},
      {"_load_3_tmp.bat",
       false,
       {{"HID_Load.log", kGoodPair + "garbage\n"}},
       "firmware: Y-ok ;" + kSuccess,
       logs},
      {"_load_3_tmp.bat",
       false,
       {{"HID_Load.log", "C_Load=0\r\nSTOP_LOAD << 1\r\n"}},
       "firmware: Y-??; ",
       {}},
      {"_load_3_tmp.bat", false, {{"HID_Load.log", "c_load=0\nSTOP_LOAD  <<\n"}}, "firmware: Y-??; ", {}},
      {"_load_3_tmp.bat", true, {{"HID_Load.log", kGoodPair + "C_Load=0\n"}}, "firmware: Y-ok ;T-??; ", {}},
      {"_load_3_tmp.bat", true, {}, "firmware: Y-??; T-??; ", {}},
      // Acknowledges logged between and after the transfer lines do not count.
      {"_load_3_tmp.bat",
       true,
       {{"HID_Load.log", "C_Load=0\n HID << CMD_Ack \nSTOP_LOAD  << 1 \n HID << CMD_Ack \n" + kGoodPair +
                             " HID << CMD_Ack \n"}},
       "firmware: Y-ok ;T-ok ;" + kSuccess,
       logs},
      {"_load_3_tmp.bat",
       true,
       {{"HID_Load.log", kGoodPair + " HID << CMD_Ack \n HID << CMD_Ack \n"}},
       "firmware: Y-ok ;T-??; ",
       {}},
      {"_load_3_tmp.bat", false, {{"HID_Load.log", ""}}, "firmware: Y-??; ", {}},
      // Judged from the script's tmp files.
      {"_load_2_tmp.bat",
       true,
       {{"v_107_5_enc.bin", ""}, {"_load_T.tmp", "> Flash Done !"}, {"_load_Y.tmp", "a\n> Flash Done !\n"}},
       "T-ok ; Y-ok ;" + kSuccess,
       {"_load_T.tmp", "_load_Y.tmp"}},
      {"_load_2_tmp.bat",
       true,
       {{"v_107_5_enc.bin", ""}, {"_load_T.tmp", "> Flash Done !"}, {"_load_Y.tmp", "> Flash Fail"}},
       "T-ok ; Y-?? ;",
       {"_load_T.tmp"}},
      {"_load_2_tmp.bat",
       true,
       {{"v_107_5_enc.bin", ""},
        {"_load_T.tmp", std::string("\xff\0\r\n> Flash", 11)},
        {"_load_Y.tmp", "> Flash Done !"}},
       "T-??;  Y-ok ;",
       {"_load_Y.tmp"}},
      {"_load_2_tmp.bat",
       true,
       {{"v_107_5_enc.bin", ""}, {"_load_Y.tmp", "> Flash Done !"}},
       "T-??;  Y-ok ;",
       {"_load_Y.tmp"}},
      {"_load_2_tmp.bat",
       true,
       {{"_load_T.tmp", "> Flash Done !"}, {"_load_Y.tmp", "> Flash Done !"}},
       " Y-ok ;" + kSuccess,
       {"_load_Y.tmp"}},
      {"_load_2_tmp.bat", true, {}, " Y-?? ;", {}},
      {"1_load_2_tmp.bat",
       false,
       {{"_load_T.tmp", "> Flash Done !"}, {"_load_Y.tmp", "> Flash Done !"}},
       "firmware:  Y-ok ;" + kSuccess,
       {"_load_Y.tmp"}},
      {"2_load_2_tmp.bat", false, {{"_load_Y.tmp", "> Flash\r\nDone !"}}, "firmware:  Y-?? ;", {}},
  };
  for (const auto& c : cases) {
    Scene scene;
    AfterRun(scene, c.bat_run, c.v0);
    std::set<std::string> present;
    // These files exist in every row, so a row judged from tmp files also proves that they are
    // left alone.
    for (const auto& name : {"HID_Send.log", "HID_param.log", "../HID_Load.tmp"}) {
      scene.Put(name);
      present.insert(name);
    }
    for (const auto& [name, content] : c.files) {
      // The content may hold a null byte: one row passes an explicit length of 11 so that the text
      // after that byte is kept.
      scene.Put(name, content);
      present.insert(name);
    }
    scene.Device(false, kHidDesc);

    SCOPED_TRACE(c.verdict);
    const bool success = c.verdict.find("-??") == std::string::npos;
    const std::vector<std::string> kept_lines{"1", "2", "3", "4", "5", c.verdict};
    if (success) {
      EXPECT_EQ(scene.view.lines.front(), c.verdict);
      // Five instructions and the verdict make six lines. Success removes the top five and adds
      // nine closing lines: 6 - 5 + 9 = 10, with the verdict now first.
      EXPECT_EQ(scene.view.lines.size(), 10u);
    } else {
      EXPECT_EQ(scene.view.lines, kept_lines);
    }
    // Each file put in place is checked both ways: gone if the row lists it as deleted, still
    // there if not.
    for (const auto& name : present) EXPECT_EQ(scene.Has(name), c.deleted.count(name) == 0) << name;
    EXPECT_TRUE(scene.form.Bat_Run.empty());
    EXPECT_FALSE(scene.form.Run_Flag);
    EXPECT_TRUE(scene.view.visible[Control::Lab_4]);
    EXPECT_TRUE(scene.view.errors.empty());
  }
}

TEST(FlashVerdict, SuccessReplacesInstructionTopWithClosingMessage) {
  Scene scene;
  AfterRun(scene, "_load_2_tmp.bat", false);
  // A sixth instruction line shows that exactly five are removed: "0" to "4" go, while "5" stays
  // above the verdict.
  scene.view.lines.insert(scene.view.lines.begin(), "0");
  scene.Put("_load_Y.tmp", "> Flash Done !");
  // The removal has an empty description and is still judged; only the state left by the run
  // matters.
  scene.Device(false, "");
  const std::vector<std::string> expected{"5",
                                          "firmware:  Y-ok ;" + kSuccess,
                                          "",
                                          " You have applied this update",
                                          " to this control box.",
                                          "",
                                          " If you have a 6DOF system, please perform",
                                          " the same procedure for each of your control boxes.",
                                          "",
                                          " Now you can proceed to:",
                                          std::string("  ") + BOX_TEST_WEB_ADDRESS};
  EXPECT_EQ(scene.view.lines, expected);
}

TEST(FlashVerdict, ShortTextAreaLosesVerdictLineToo) {
  Scene scene;
  AfterRun(scene, "_load_2_tmp.bat", false);
  scene.view.lines = {"a", "b"};
  scene.Put("_load_Y.tmp", "> Flash Done !");
  scene.Device(false, "");
  // The two lines and the verdict make three, fewer than the five to be removed, so all of them go
  // and only the nine closing lines remain.
  ASSERT_EQ(scene.view.lines.size(), 9u);
  EXPECT_EQ(scene.view.lines[1], " You have applied this update");
}

TEST(FlashVerdict, OnlyFirstRemovalAfterRunJudges) {
  Scene scene;
  AfterRun(scene, "_load_2_tmp.bat", false);
  scene.Put("_load_Y.tmp", "no");
  scene.Device(false, "mouse");
  // The file turns good only after the first removal has judged the run and cleared Run_Flag. The
  // second removal must neither add a line to the six nor delete this file.
  scene.Put("_load_Y.tmp", "> Flash Done !");
  scene.Device(false, "mouse");
  EXPECT_EQ(scene.view.lines.size(), 6u);
  EXPECT_EQ(scene.view.lines.back(), "firmware:  Y-?? ;");
  EXPECT_TRUE(scene.Has("_load_Y.tmp"));
}

TEST(FlashVerdict, NoRunNoVerdict) {
  Scene scene;
  AfterRun(scene, "_load_3_tmp.bat", true);
  // The log below would give a full success, so only the cleared flag can be what holds back the
  // verdict and the deletions.
  scene.form.Run_Flag = false;
  scene.Put("HID_Load.log", kGoodPair + kGoodPair);
  scene.Device(false, kHidDesc);
  EXPECT_EQ(scene.view.lines.size(), 5u);
  EXPECT_FALSE(scene.view.visible[Control::Lab_4]);
  EXPECT_TRUE(scene.Has("HID_Load.log"));
}

}  // namespace
}  // namespace box_update_test
