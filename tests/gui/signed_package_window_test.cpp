// A build that trusts the maker's key, in the Qt window: a signed package
// runs its script and the package status line names the signer; the same package with its
// image changed is refused in the window's error box and runs nothing. The
// refusal is saved as a picture (BOX_SHOTS_DIR) for the docs and reviews.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <map>

#include "checksums/sha256.h"
#include "checksums/sha256sums.h"
#include "signature/signer.h"
#include "tests/fakes/temp_folder.h"
#include "tests/gui/window_over_fakes.h"

namespace {

namespace fs = std::filesystem;

struct Outcome {
  QString error;
  std::size_t runs = 0;
  QString text;
  QString status;
};

// Lays out a signed package in `folder` (then `tamper` changes it), starts
// the window there, presses DONE and plugs the bootloader in.
Outcome Update(const fs::path& folder, const signature::KeyPair& key, const std::function<void()>& tamper,
               const char* shot) {
  const std::map<std::string, std::string> files = {
      {"_tmp_/_load_2_tmp.bat", "#!/bin/sh\nIMAGE=\"fw.v108.bin\"\n"},
      {"_tmp_/_load_2-2_tmp.bat", "#!/bin/sh\nIMAGE=\"fw.v108.bin\"\n"},
      {"_tmp_/_load_3_tmp.bat", "#!/bin/sh\nIMAGE=\"fw.v108.bin\"\n"},
      {"_tmp_/D1.txt", "d1"},
      {"_tmp_/D3.txt", "1\n2\n3\n4\n5\n"},
      {"_tmp_/fw.v108.bin", "the image"}};
  std::string sums;
  fs::create_directories(folder / "_tmp_");
  for (const auto& [path, bytes] : files) {
    testing_support::WriteFile(folder / path, bytes);
    sums += checksums::SumsLine(checksums::Sha256Hex(bytes), path);
  }
  testing_support::WriteFile(folder / "SHA256SUMS", sums);
  testing_support::WriteFile(folder / "SHA256SUMS.sig", signature::SignSums(key.private_pem, sums));
  tamper();

  const fs::path previous = fs::current_path();
  fs::current_path(folder);
  Outcome outcome;
  {
    box_update_test::WindowOverFakes program({{"maker-2026", key.public_pem}});
    outcome.error = program.PlugInBootloader(shot);
    outcome.runs = program.runner.requests.size();
    outcome.text = program.Text();
    outcome.status = program.PackageStatus();
  }
  fs::current_path(previous);
  return outcome;
}

TEST(UpdateWindow, RunsOnlyWhatTheMakerSigned) {
  const auto key = signature::MakeKeyPair();
  testing_support::TempFolder folder;

  const auto good = Update(
      folder.path() / "signed", key, [] {}, "signed.png");
  EXPECT_TRUE(good.error.isEmpty()) << good.error.toStdString();
  EXPECT_EQ(good.runs, 1u);
  // Who signed it stands in its own line; the text area holds the design's
  // texts only (here D3.txt, the script not having ended in a verdict).
  EXPECT_EQ(good.status.toStdString(), "Package signed by: maker-2026");
  EXPECT_EQ(good.text.toStdString(), "1\n2\n3\n4\n5\n");

  const fs::path tampered = folder.path() / "tampered";
  const auto bad = Update(
      tampered, key, [&] { testing_support::WriteFile(tampered / "_tmp_/fw.v108.bin", "another image"); },
      "qt_refusal.png");
  EXPECT_EQ(bad.error.toStdString(),
            "The update package cannot be trusted: \"_tmp_/fw.v108.bin\" does not match its SHA-256 sum in "
            "SHA256SUMS (changed or damaged). Nothing was sent to the box. Download the package again from "
            "its maker.");
  EXPECT_EQ(bad.runs, 0u);
}

}  // namespace
