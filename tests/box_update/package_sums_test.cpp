// A damaged package is refused before its update script runs: the window
// names the first bad or missing file, runs nothing and leaves no verdict.
#include <gtest/gtest.h>

#include "checksums/sha256.h"
#include "checksums/sha256sums.h"
#include "tests/box_update/scene.h"

namespace box_update_test {
namespace {

// A package as package_update lays it out: the scripts, texts and image in
// _tmp_, SHA256SUMS in the start folder listing them by their paths there.
struct Package {
  Scene scene;
  std::map<std::string, std::string> files = {
      {"_load_2_tmp.bat", Script("fw.v108.bin")},
      {"_load_2-2_tmp.bat", Script("fw.v108.bin")},
      {"_load_3_tmp.bat", Script("fw.v108.bin")},
      {"D1.txt", "d1"},
      {"D3.txt", "1\n2\n3\n4\n5\n"},
      {"fw.v108.bin", std::string(3000, 'N')},
  };
  std::string Sums() const {
    std::string sums;
    for (const auto& [name, bytes] : files)
      sums += checksums::SumsLine(checksums::Sha256Hex(bytes), "_tmp_/" + name);
    return sums;
  }
  void LayOut(const std::string& sums) {
    for (const auto& [name, bytes] : files) scene.Put(name, bytes);
    if (!sums.empty()) scene.Put("../SHA256SUMS", sums);
  }
  // Started, DONE pressed, and the bootloader arrives.
  void Update() {
    scene.Start();
    scene.form.But_DClick();
    scene.Device(true, kHidDesc);
  }
};

TEST(PackageSums, ADamagedPackageIsRefusedBeforeTheScriptRuns) {
  struct Case {
    const char* what;
    std::function<std::string(Package&)> change;  // lays out the package, gives SHA256SUMS
    const char* refusal;                          // empty: the script runs
  };
  const Case cases[] = {
      {"every listed file matches", [](Package& p) { return p.Sums(); }, ""},
      {"no SHA256SUMS: as before", [](Package&) { return std::string(); }, ""},
      {"an unlisted file beside the listed ones",
       [](Package& p) {
         const auto sums = p.Sums();
         p.files["notes.txt"] = "x";
         return sums;
       },
       ""},
      {"the image cut short on the way",
       [](Package& p) {
         const auto sums = p.Sums();
         p.files["fw.v108.bin"].resize(1024);
         return sums;
       },
       "\"_tmp_/fw.v108.bin\" does not match its SHA-256 sum in SHA256SUMS"},
      {"the image missing from a half-copied folder",
       [](Package& p) {
         const auto sums = p.Sums();
         p.files.erase("fw.v108.bin");
         return sums;
       },
       "\"_tmp_/fw.v108.bin\" is listed in SHA256SUMS but missing"},
      {"the first bad file is named",
       [](Package& p) {
         const auto sums = p.Sums();
         p.files["_load_3_tmp.bat"] += "rem\r\n";
         p.files["fw.v108.bin"] += "x";
         return sums;
       },
       "\"_tmp_/_load_3_tmp.bat\" does not match"},
      {"a file listed twice", [](Package& p) { return p.Sums() + p.Sums(); },
       "\"_tmp_/D1.txt\" is listed twice in SHA256SUMS"},
      {"a malformed line", [](Package& p) { return "damaged line\n" + p.Sums(); },
       "SHA256SUMS line 1 is no \"SHA256  file\" line"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Package package;
    package.LayOut(c.change(package));
    package.Update();
    const bool refused = *c.refusal != '\0';
    EXPECT_EQ(package.scene.runner.requests.size(), refused ? 0u : 1u);
    EXPECT_EQ(package.scene.form.Run_Flag, !refused);
    EXPECT_TRUE(package.scene.form.Bat_Armed.empty());
    if (!refused) {
      EXPECT_TRUE(package.scene.view.errors.empty());
      continue;
    }
    ASSERT_EQ(package.scene.view.errors.size(), 1u);
    const std::string& error = package.scene.view.errors[0];
    EXPECT_EQ(error.rfind("The update package is damaged: ", 0), 0u) << error;
    EXPECT_NE(error.find(c.refusal), std::string::npos) << error;
    EXPECT_NE(error.find("Nothing was sent to the box."), std::string::npos) << error;
    // No verdict follows a run that never was.
    const auto lines = package.scene.view.lines;
    package.scene.Device(false, kHidDesc);
    EXPECT_EQ(package.scene.view.lines, lines);
  }
}

}  // namespace
}  // namespace box_update_test
