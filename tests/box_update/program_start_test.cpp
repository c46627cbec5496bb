// box_update's start: the HID library comes from _tmp_ beside the program,
// never from the working folder, and a program folder the system cannot tell
// is refused with one message in both windows.
#include <gtest/gtest.h>

#include "box_update/logic/program_start.h"
#include "box_update/logic/unit1.h"
#include "tests/fakes/temp_folder.h"

namespace {

namespace fs = std::filesystem;

TEST(ProgramStart, TheLibraryComesOnlyFromBesideTheProgram) {
  // The working folder offers a _tmp_ with a library file: it must never be used.
  testing_support::TempFolder work;
  fs::create_directory(work.path() / box_update::kTmpFolder);
  testing_support::WriteFile(work.path() / box_update::kTmpFolder / hid::kHidLibraryFileName, "");
  testing_support::TempFolder program(false);

  struct Case {
    fs::path folder;
    std::string error_holds;
  };
  const Case cases[] = {
      {"", box_update::kNoProgramFolder},
      {".", box_update::kNoProgramFolder},
      {"relative/folder", box_update::kNoProgramFolder},
      {program.path(), (program.path() / box_update::kTmpFolder / hid::kHidLibraryFileName).string()},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.folder.string());
    std::string error;
    EXPECT_EQ(box_update::BindHidLibraryBesideProgram(c.folder, error), nullptr);
    EXPECT_NE(error.find(c.error_holds), std::string::npos) << error;
  }
}

TEST(ProgramStart, RefusalNamesTheProgramAndWhy) {
  EXPECT_EQ(box_update::texts::StartRefusal(box_update::kNoProgramFolder),
            "box_update cannot start: cannot find the program's own folder");
}

}  // namespace
