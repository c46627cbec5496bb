// A damaged package in the Qt window: the refusal comes as the window's
// error box, naming the file, and no script starts.
#include <gtest/gtest.h>

#include <filesystem>

#include "checksums/sha256.h"
#include "checksums/sha256sums.h"
#include "tests/fakes/temp_folder.h"
#include "tests/gui/window_over_fakes.h"

namespace {

namespace fs = std::filesystem;

TEST(UpdateWindow, ShowsTheRefusalOfADamagedPackage) {
  testing_support::TempFolder folder;
  const fs::path tmp = folder.path() / "_tmp_";
  fs::create_directory(tmp);
  const std::string script = "#!/bin/sh\nIMAGE=\"fw.v108.bin\"\n";
  for (const char* name : {"_load_2_tmp.bat", "_load_2-2_tmp.bat", "_load_3_tmp.bat"}) {
    testing_support::WriteFile(tmp / name, script);
  }
  testing_support::WriteFile(tmp / "D1.txt", "d1");
  testing_support::WriteFile(tmp / "D3.txt", "1\n2\n3\n4\n5\n");
  testing_support::WriteFile(tmp / "fw.v108.bin", "damaged on the way");
  // The script's sum is right, but the image's sum is taken from "the image" while the file holds
  // "damaged on the way", so the image is the one listed file that fails. Paths in the sums count
  // from the folder that holds SHA256SUMS.
  testing_support::WriteFile(folder.path() / "SHA256SUMS",
                             checksums::SumsLine(checksums::Sha256Hex(script), "_tmp_/_load_2_tmp.bat") +
                                 checksums::SumsLine(checksums::Sha256Hex("the image"), "_tmp_/fw.v108.bin"));

  // The window is given no path, so the current folder is what leads it to the package. It is set
  // before the window is built and put back before the temporary folder goes out of scope.
  const fs::path previous = fs::current_path();
  fs::current_path(folder.path());
  box_update_test::WindowOverFakes program;
  const QString shown = program.PlugInBootloader();
  fs::current_path(previous);

  EXPECT_TRUE(shown.startsWith("The update package is damaged: \"_tmp_/fw.v108.bin\" does not match"))
      << shown.toStdString();
  // The refusal must come before the runner is asked for anything, not after a script has begun.
  EXPECT_TRUE(program.runner.requests.empty());
}

}  // namespace
