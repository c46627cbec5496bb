// The window's logic (TForm1, no toolkit): its start, its version choice, the
// script label and the small handlers. The Qt window itself is tested in
// tests/gui/qt_window_test.cpp.
#include <gtest/gtest.h>

#include "box_update/portable/system_local_time_format.h"
#include "contracts/script_label.h"
#include "tests/box_update/scene.h"

namespace box_update_test {
namespace {

using namespace std::chrono;
namespace fs = std::filesystem;

sys_seconds At(int y, unsigned mo, unsigned d, int h, int mi, int s) {
  // Wrapping only the year is enough: each "/" then yields a chrono date type, so mo and d are
  // taken as month and day and not divided.
  return sys_days{year{y} / mo / d} + hours{h} + minutes{mi} + seconds{s};
}

TEST(UpdateWindowCreate, EntersTmpTitlesWithScriptDateAndAttachesMonitor) {
  Scene scene;
  scene.Put("_load_2_tmp.bat", Script());
  // The odd second is on purpose: the title below shows 30, as file dates are cut to steps of two
  // seconds.
  scene.Stamp("_load_2_tmp.bat", At(2026, 3, 4, 10, 20, 31));
  scene.form.FormCreate();

  // FormCreate changes the working directory of the whole process, and the form's later use of
  // bare file names depends on it.
  EXPECT_EQ(fs::current_path(), scene.tmp());
  // Joining with "" appends a separator. Path comparison counts it, so Dir_Start has to end in
  // one.
  EXPECT_EQ(scene.form.Dir_Start, scene.root.path() / "");
  EXPECT_EQ(scene.view.captions[Control::Form1], "DOF Kavorin STM update v.15 _T  2026-03-04 10:20:30");
  ASSERT_NE(scene.form.Usb_Mon, nullptr);
  EXPECT_EQ(scene.source.monitor, scene.form.Usb_Mon.get());
  EXPECT_TRUE(scene.form.Usb_Mon->OnUsbChange);
  // Only the USB handler is set; the window leaves drive letter events without a receiver.
  EXPECT_FALSE(scene.form.Usb_Mon->OnVolumeChange);
  EXPECT_TRUE(scene.form.Bat_Armed.empty());
  EXPECT_FALSE(scene.form.Run_Flag);
  EXPECT_TRUE(scene.view.errors.empty());
}

TEST(UpdateWindowCreate, WithoutTmpFolderShowsErrorAndNeverWatchesDevices) {
  Scene scene(false);
  scene.form.FormCreate();
  EXPECT_EQ(scene.view.errors.size(), 1u);
  // The title stops after the version: the failed change of folder ends FormCreate before the
  // script date is added and before a monitor is made.
  EXPECT_EQ(scene.view.captions[Control::Form1], "DOF Kavorin STM update v.15 ");
  EXPECT_EQ(scene.form.Usb_Mon, nullptr);
  EXPECT_EQ(scene.source.monitor, nullptr);
}

TEST(UpdateWindowCreate, FileDateDropsOddSecondAndMidnight) {
  Scene scene;
  fs::create_directory(scene.tmp() / "folder.bat");
  scene.Put("a.bat");
  // Has to come before the date checks, since they pass bare names that are found only from inside
  // the tmp folder.
  scene.form.FormCreate();
  struct Case {
    sys_seconds written;
    const char* text;
  };
  // Seconds are rounded down to even ones, so 59 becomes 58. A time that is then exactly midnight
  // is left off, which makes 00:00:02 the first time of a day to be shown.
  const Case cases[] = {
      {At(2025, 12, 31, 23, 59, 59), "2025-12-31 23:59:58"},
      {At(2026, 1, 2, 0, 0, 0), "2026-01-02"},
      {At(2026, 1, 2, 0, 0, 1), "2026-01-02"},  // two-second steps make it midnight
      {At(2026, 1, 2, 0, 0, 2), "2026-01-02 00:00:02"},
  };
  for (const auto& c : cases) {
    scene.Stamp("a.bat", c.written);
    EXPECT_EQ(scene.form.FileDateStr("a.bat"), c.text);
  }
  // A missing file and a folder both give an empty text and no error, though the folder exists and
  // has a date of its own.
  EXPECT_EQ(scene.form.FileDateStr("missing.bat"), "");
  EXPECT_EQ(scene.form.FileDateStr("folder.bat"), "");
}

TEST(UpdateWindowCreate, SystemFormatUsesCLocaleUntilTheProgramPicksOne) {
  // A C++ program starts in the "C" locale, whose short date puts the month first and has a
  // two-digit year. A setlocale call earlier in the same process would change these texts.
  const box_update::SystemLocalTimeFormat format;
  const box_update::LocalDateTime time{2026, 3, 4, 10, 20, 30};
  EXPECT_EQ(format.ShortDate(time), "03/04/26");
  EXPECT_EQ(format.LongTime(time), "10:20:30");
  // The current time has no fixed expected value, so only a lower bound for the year is checked.
  const auto local = format.ToLocal(system_clock::now());
  EXPECT_GE(local.year, 2020);
}

TEST(UpdateWindowActivate, VersionChoiceFollowsScriptsThatExist) {
  struct Case {
    std::vector<const char*> files;
    std::vector<const char*> folders;
    // Whether the choice for the plain script name, for the prefix "1" and for the prefix "2" is
    // visible.
    bool v0, v1, v2;
  };
  const Case cases[] = {
      {{"_load_2_tmp.bat"}, {}, true, false, false},
      {{"_load_2_tmp.bat", "1_load_3_tmp.bat"}, {}, true, true, false},
      {{"_load_2_tmp.bat", "2_load_2-2_tmp.bat", "1_load_2_tmp.bat"}, {}, true, true, true},
      // The directory search finds the folder first: that pattern fails.
      {{"_load_2_tmp.bat", "2_load_3_tmp.bat"}, {"_load_1_tmp.bat", "2_load_0_tmp.bat"}, false, false, false},
      // A folder listed after a matching file does not matter.
      {{"_load_2_tmp.bat"}, {"_load_9_tmp.bat"}, true, false, false},
      // Prefixed names do not match the plain pattern; case does not count.
      {{"1_load_2_tmp.bat"}, {}, false, true, false},
      {{"_Load_2_Tmp.BAT"}, {}, true, false, false},
  };
  for (const auto& c : cases) {
    Scene scene;
    // Files and folders have to be in place before Start, which is when the patterns are searched.
    for (auto* f : c.files) scene.Put(f, Script());
    for (auto* d : c.folders) fs::create_directory(scene.tmp() / d);
    scene.Start();
    SCOPED_TRACE(c.files.size());
    EXPECT_EQ(scene.view.visible[Control::RadBut_V_0], c.v0);
    EXPECT_EQ(scene.view.visible[Control::RadBut_V_1], c.v1);
    EXPECT_EQ(scene.view.visible[Control::RadBut_V_2], c.v2);
  }
}

TEST(UpdateWindowActivate, ShowsInstructionsOnceAndFocusesDone) {
  Scene scene;
  scene.Put("_load_2_tmp.bat", Script("fw.rev7.bin"));
  scene.Put("D1.txt", "first\r\nsecond\r\n");
  scene.Put("D3.txt", "armed\n");
  scene.Start();

  // The label comes from the image name in the script: fw.rev7.bin gives rev7.
  EXPECT_EQ(scene.view.captions[Control::RadBut_V_0], "rev7");
  EXPECT_EQ(scene.view.docked_height, 360);
  EXPECT_EQ(scene.view.font_points, 19);
  EXPECT_TRUE(scene.view.visible[Control::RichEdit1]);
  EXPECT_EQ(scene.view.lines, (std::vector<std::string>{"first", "second"}));
  EXPECT_EQ(scene.view.focused, Control::But_D);

  // One click hides the button, arms the main script and replaces the text of D1.txt with that of
  // D3.txt.
  scene.form.But_DClick();
  EXPECT_FALSE(scene.view.visible[Control::But_D]);
  EXPECT_EQ(scene.form.Bat_Armed, "_load_2_tmp.bat");
  scene.form.FormActivate();  // back from a message box
  // The second activation must not load D1.txt again, or it would wipe out the instructions for
  // the armed state.
  EXPECT_EQ(scene.view.lines, std::vector<std::string>{"armed"});
  EXPECT_TRUE(scene.view.errors.empty());
}

TEST(UpdateWindowActivate, StopsWithErrorAtMissingOrShortScriptOrMissingText) {
  struct Case {
    const char* script;  // nullptr: no script
    bool d1;
  };
  // The start stops at its first failure, so the case with neither script nor text still counts
  // one error. In the last case the script has its second line, and only the missing D1.txt is
  // left to stop it.
  const Case cases[] = {
      {nullptr, true}, {"only one line\r\n", true}, {"", true}, {nullptr, false}, {"\n\"a.b.bin\"", false}};
  for (const auto& c : cases) {
    Scene scene;
    // A null pointer means no file at all, while "" creates an empty one; both must end in an
    // error.
    if (c.script) scene.Put("_load_2_tmp.bat", c.script);
    if (c.d1) scene.Put("D1.txt", "text");
    scene.Start();
    SCOPED_TRACE(c.script ? c.script : "(none)");
    EXPECT_EQ(scene.view.errors.size(), 1u);
    EXPECT_FALSE(scene.view.visible[Control::RichEdit1]);
    EXPECT_NE(scene.view.focused, Control::But_D);
  }
}

TEST(UpdateWindowLabel, ComesFromImageNameOnSecondLine) {
  struct Case {
    const char* second_line;
    const char* label;
  };
  // The text after the first double quote is cut at its first full stop, and the label runs from
  // there to the next one: img.rev2.bin leaves rev2.bin, which gives rev2. With several parts the
  // first after the name wins, so a.long.name.bin gives long. The last case shows that bytes
  // outside ASCII pass through unchanged.
  const Case cases[] = {
      {"loader \"img.rev2.bin\" -go", "rev2"},
      {"loader \"img.v.bin\"", ""},    // ".bin" at the second character
      {"loader \"..\\img.bin\"", ""},  // the image name starts with a full stop
      {"loader img.rev2.bin", ""},     // no double quote takes the whole line
      {"loader \"img.rev2.hex\"", ""},
      {"\"a.long.name.bin\"", "long"},
      {"\"", ""},
      {"\"\xff\x01.\x80x.bin", "\x80x"},
  };
  for (const auto& c : cases) {
    Scene scene;
    // A lone carriage return counts as a line ending too, so each form must lead to the same
    // second line.
    for (const char* ending : {"\r\n", "\n", "\r"}) {
      scene.Put("s.bat", std::string("first") + ending + c.second_line + ending + "third");
      // FormCreate was not called here, so the working directory is not the tmp folder and the
      // full path is needed.
      EXPECT_EQ(scene.form.ReadBatLabel((scene.tmp() / "s.bat").string()), c.label) << c.second_line;
    }
  }
}

TEST(UpdateWindowLabel, NextTokenCutsBeforeSeparator) {
  struct Case {
    const char* source;
    char separator;
    const char* token;
    const char* rest;
  };
  // The separator itself is dropped from both parts. Without one the whole text is the token and
  // the rest is empty. Only one separator goes per call, so "a..b" leaves ".b", and the next call
  // would return an empty token.
  const Case cases[] = {
      {"abc.def", '.', "abc", "def"}, {".def", '.', "", "def"}, {"abc.", '.', "abc", ""},
      {"abc", '.', "abc", ""},        {"", '.', "", ""},        {"a..b", '.', "a", ".b"},
  };
  for (const auto& c : cases) {
    // A fresh string for each case, because NextToken shortens its argument in place.
    std::string source = c.source;
    EXPECT_EQ(contracts::NextToken(source, c.separator), c.token) << c.source;
    EXPECT_EQ(source, c.rest) << c.source;
  }
}

TEST(UpdateWindowDone, ArmsMainScriptEvenWithoutInstructions) {
  Scene scene;
  scene.Put("_load_2_tmp.bat", Script());
  scene.Put("D1.txt", "one");
  scene.Start();
  scene.form.But_DClick();  // D3.txt is missing
  EXPECT_FALSE(scene.view.visible[Control::But_D]);
  // The script is armed although loading D3.txt failed, and the text of D1.txt stays on view. The
  // failure shows only as the one error.
  EXPECT_EQ(scene.form.Bat_Armed, "_load_2_tmp.bat");
  EXPECT_EQ(scene.view.lines, std::vector<std::string>{"one"});
  EXPECT_EQ(scene.view.errors.size(), 1u);
}

TEST(UpdateWindowSmallHandlers, CheckBoxCaptionsAndDroppedKeys) {
  Scene scene;
  for (bool on : {true, false}) {
    scene.view.checked[Control::ChBox_1] = on;
    scene.view.checked[Control::ChBox_B] = on;
    scene.form.ChBox_1Click();
    scene.form.ChBox_BClick();
    EXPECT_EQ(scene.view.captions[Control::ChBox_1], on ? "2" : "1");
    EXPECT_EQ(scene.view.captions[Control::ChBox_B], on ? "B" : "A");
  }
  char key = 'x';
  // The key is passed by reference, and setting it to zero is how the handler drops it.
  scene.form.RichEdit1KeyPress(key);
  EXPECT_EQ(key, 0);
}

TEST(TextLines, AnyLineEndingSplitsAndWritingUsesCrLf) {
  struct Case {
    std::string content;
    std::vector<std::string> lines;
  };
  // "\r\n" is one ending but "\n\r" is two, which gives an empty line between a and b. An ending
  // after the last line adds no further line. The string with a NUL needs its explicit length, or
  // it would end at the "x".
  const Case cases[] = {
      {"", {}},
      {"a", {"a"}},
      {"a\r\nb\r\n", {"a", "b"}},
      {"a\nb\rc\r\nd", {"a", "b", "c", "d"}},
      {"\n\n", {"", ""}},
      {"a\r\r\nb", {"a", "", "b"}},
      {"a\n\rb", {"a", "", "b"}},
      {std::string("x\0y\n", 4), {std::string("x\0y", 3)}},
  };
  for (const auto& c : cases) EXPECT_EQ(box_update::SplitLines(c.content), c.lines);
  // The last line gets an ending too, so splitting the result gives the same three lines again.
  EXPECT_EQ(box_update::JoinLinesCrLf({"a", "", "b"}), "a\r\n\r\nb\r\n");
}

}  // namespace
}  // namespace box_update_test
