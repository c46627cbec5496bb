// A build that trusts the maker's key runs only what the maker signed: every
// tampered package is refused before its script runs, with one sentence that
// names the file and says what to do.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <map>

#include "box_update/logic/program_start.h"
#include "box_update/logic/window_texts.h"
#include "checksums/sha256.h"
#include "checksums/sha256sums.h"
#include "files/std_file_system.h"
#include "signature/signer.h"
#include "tests/box_update/scene.h"

namespace box_update_test {
namespace {

namespace fs = std::filesystem;

// The pair is made on first use and then shared, so the private half that signs packages matches
// the public half given to each form.
const signature::KeyPair& MakerKey() {
  static const signature::KeyPair key = signature::MakeKeyPair();
  return key;
}

// A signed package as package_update lays it out, files by their paths in the
// start folder.
struct SignedPackage {
  Scene scene;
  std::map<std::string, std::string> files = {
      {"box_update", "window"},
      {"_tmp_/_load_2_tmp.bat", Script("fw.v108.bin")},
      {"_tmp_/_load_2-2_tmp.bat", Script("fw.v108.bin")},
      {"_tmp_/_load_3_tmp.bat", Script("fw.v108.bin")},
      {"_tmp_/D1.txt", "d1"},
      {"_tmp_/D3.txt", "1\n2\n3\n4\n5\n"},
      {"_tmp_/flash_loader", "loader"},
      {"_tmp_/fw.v108.bin", std::string(3000, 'N')},
  };
  // LayOut creates these last. A path here must not also be written as a file, or creating the
  // link fails.
  std::map<std::string, std::string> links;  // path -> what the link points at
  std::string sums;
  // Setting this to false leaves out SHA256SUMS while its signature is still written.
  bool sums_file = true;
  // An empty string means that no SHA256SUMS.sig is written at all.
  std::string signature;

  SignedPackage() {
    // The files are signed at construction, so whatever a test changes afterwards differs from
    // what was signed unless it calls Sign again.
    Sign();
    // An unrelated key stands first, so the right key has to be found by what the signature names
    // and not by its position.
    scene.form.trusted_keys = {{"old key", signature::MakeKeyPair().public_pem},
                               {"maker", MakerKey().public_pem}};
  }
  // SHA256SUMS and its signature over the files as they are now.
  void Sign() {
    sums.clear();
    // The map keeps paths sorted, so the same files give the same sums text.
    for (const auto& [path, bytes] : files) sums += checksums::SumsLine(checksums::Sha256Hex(bytes), path);
    signature = signature::SignSums(MakerKey().private_pem, sums);
  }
  void LayOut() const {
    for (const auto& [path, bytes] : files) {
      // Parent folders are made for each file, which lets a case add "_tmp_/lib/x.so" or turn
      // SHA256SUMS.sig into a folder simply by naming a path below it.
      fs::create_directories((scene.root.path() / path).parent_path());
      testing_support::WriteFile(scene.root.path() / path, bytes);
    }
    if (sums_file) testing_support::WriteFile(scene.root.path() / "SHA256SUMS", sums);
    if (!signature.empty()) testing_support::WriteFile(scene.root.path() / "SHA256SUMS.sig", signature);
    for (const auto& [path, target] : links) fs::create_symlink(target, scene.root.path() / path);
  }
  void Update() {
    scene.Start();
    scene.form.But_DClick();
    scene.Device(true, kHidDesc);
  }
};

TEST(PackageTrust, OnlyWhatTheMakerSignedRuns) {
  struct Case {
    const char* what;
    std::function<void(SignedPackage&)> change;  // before the package is laid out
    const char* refusal;                         // empty: the script runs
  };
  // Each change is made after signing. Leftovers of an earlier run are accepted unlisted, but only
  // under known names in their usual places: HID_Send.log passes in _tmp_ and is refused in the
  // start folder. Even there a link under such a name is refused.
  const Case cases[] = {
      {"as signed", [](SignedPackage&) {}, ""},
      {"logs, markers and the virtual box's presence file of an earlier run",
       [](SignedPackage& p) {
         p.files["_tmp_/HID_Send.log"] = "sent";
         p.files["_tmp_/_load_Y.tmp"] = "";
         p.files["_tmp_/virtual_box.events"] = "arrive 1 572A F HID Bootloader\n";
         p.files["HID_Load.tmp"] = ". 3072 Bytes\n";  // the basic loader's, a folder up
       },
       ""},
      {"a changed script", [](SignedPackage& p) { p.files["_tmp_/_load_2_tmp.bat"] += "rm -rf ~\n"; },
       "\"_tmp_/_load_2_tmp.bat\" does not match its SHA-256 sum"},
      {"a changed image", [](SignedPackage& p) { p.files["_tmp_/fw.v108.bin"][7] = 'X'; },
       "\"_tmp_/fw.v108.bin\" does not match"},
      {"a changed loader", [](SignedPackage& p) { p.files["_tmp_/flash_loader"] = "evil"; },
       "\"_tmp_/flash_loader\" does not match"},
      {"an added script", [](SignedPackage& p) { p.files["_tmp_/1_load_2_tmp.bat"] = Script(); },
       "\"_tmp_/1_load_2_tmp.bat\" is not listed in SHA256SUMS"},
      {"a file in a new folder", [](SignedPackage& p) { p.files["_tmp_/lib/x.so"] = "x"; },
       "\"_tmp_/lib/x.so\" is not listed"},
      {"a log where no program writes one", [](SignedPackage& p) { p.files["HID_Send.log"] = "x"; },
       "\"HID_Send.log\" is not listed"},
      {"no SHA256SUMS", [](SignedPackage& p) { p.sums_file = false; },
       "SHA256SUMS is missing or cannot be read."},
      {"a removed file", [](SignedPackage& p) { p.files.erase("_tmp_/_load_3_tmp.bat"); },
       "\"_tmp_/_load_3_tmp.bat\" is listed in SHA256SUMS but missing"},
      {"sums written anew, not signed again",
       [](SignedPackage& p) {
         // The new sums agree with the new image, so comparing hashes alone would pass. The
         // signature still covers the old sums text, and that is what fails.
         p.files["_tmp_/fw.v108.bin"] = "other image";
         p.sums = checksums::SumsLine(checksums::Sha256Hex("other image"), "_tmp_/fw.v108.bin");
       },
       "SHA256SUMS.sig does not verify with the key \"maker\" it names: SHA256SUMS was changed after "
       "signing, or another key made the signature."},
      {"signed by another key that gives the maker's key id",
       [](SignedPackage& p) {
         const std::string forged = signature::SignSums(signature::MakeKeyPair().private_pem, p.sums);
         // Returns the line that names the key, with its leading newline but without the closing
         // one, so it can be swapped in place.
         const auto KeyLine = [](const std::string& file) {
           const auto start = file.find("\nkey ");
           return file.substr(start, file.find('\n', start + 1) - start);
         };
         const std::string makers_key = KeyLine(p.signature);
         p.signature = forged;
         // The signature now names the maker's key but was made with another. The lookup therefore
         // succeeds and the verification fails, which gives a different refusal from an unknown
         // key.
         p.signature.replace(forged.find(KeyLine(forged)), KeyLine(forged).size(), makers_key);
       },
       "SHA256SUMS.sig does not verify with the key \"maker\" it names"},
      {"a signature that is a link to a signed package's signature",
       [](SignedPackage& p) {
         // The link's target holds a valid signature, so the refusal can come only from its being
         // a link. The signature string is cleared to leave its path free for the link.
         testing_support::WriteFile(p.scene.root.path() / "elsewhere.sig", p.signature);
         p.signature.clear();
         p.links["SHA256SUMS.sig"] = "elsewhere.sig";
       },
       "\"SHA256SUMS.sig\" is a link or special file; a package holds plain files only."},
      {"a link where a program writes its log",
       [](SignedPackage& p) { p.links["_tmp_/HID_Send.log"] = "/etc/passwd"; },
       "\"_tmp_/HID_Send.log\" is a link or special file"},
      {"signed with another key",
       [](SignedPackage& p) {
         // This signature is intact and names its own key, which matches neither key the form was
         // given.
         p.signature = signature::SignSums(signature::MakeKeyPair().private_pem, p.sums);
       },
       "made with a key this program does not trust"},
      {"a signature cut short", [](SignedPackage& p) { p.signature.resize(p.signature.size() - 20); },
       "SHA256SUMS.sig is damaged or cut short"},
      {"a garbage signature", [](SignedPackage& p) { p.signature = std::string(150, '\x7f'); },
       "SHA256SUMS.sig is damaged or cut short"},
      {"no signature", [](SignedPackage& p) { p.signature.clear(); }, "it has no signature"},
      {"a signature file that is a folder",
       [](SignedPackage& p) {
         p.signature.clear();
         // The path below SHA256SUMS.sig makes that name a folder, which is reported just like an
         // absent signature.
         p.files["SHA256SUMS.sig/x"] = "x";
       },
       "it has no signature"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    SignedPackage package;
    // The change edits the package in memory and must come before LayOut, which writes it to disk.
    c.change(package);
    package.LayOut();
    package.Update();
    const bool refused = *c.refusal != '\0';
    EXPECT_EQ(package.scene.runner.requests.size(), refused ? 0u : 1u);
    EXPECT_EQ(package.scene.form.Run_Flag, !refused);
    if (!refused) {
      EXPECT_TRUE(package.scene.view.errors.empty());
      // The status shows the label of the key that verified, not that of the first key in the
      // list.
      EXPECT_EQ(package.scene.view.package_status, "Package signed by: maker");
      continue;
    }
    ASSERT_EQ(package.scene.view.errors.size(), 1u);
    const std::string& error = package.scene.view.errors[0];
    // Searching backwards from position 0 can match only at the start, so this tests how the
    // sentence begins.
    EXPECT_EQ(error.rfind("The update package cannot be trusted: ", 0), 0u) << error;
    EXPECT_NE(error.find(c.refusal), std::string::npos) << error;
    EXPECT_NE(error.find("Nothing was sent to the box. Download the package again from its maker."),
              std::string::npos)
        << error;
  }
}

TEST(PackageTrust, ABuildWithoutKeysChecksOnlyTheSumsAndSaysSoApartFromTheText) {
  // The extra script added below is not in the sums, which would be refused if keys were set. Here
  // the run goes ahead, because only listed files are compared.
  SignedPackage package;
  package.scene.form.trusted_keys.clear();
  package.signature.clear();
  package.files["_tmp_/1_load_2_tmp.bat"] = Script();
  package.LayOut();
  package.Update();
  EXPECT_EQ(package.scene.runner.requests.size(), 1u);
  EXPECT_EQ(package.scene.view.package_status, box_update::texts::trust::kNoTrustedKey);
  // The text area holds D3.txt as it stands: no note of ours among its lines.
  EXPECT_EQ(package.scene.view.lines, (std::vector<std::string>{"1", "2", "3", "4", "5"}));
}

// box_update checks its package before it binds anything from it: the
// swapped library of a refused package is never loaded, so its code never runs.
TEST(PackageTrust, NoCodeOfARefusedPackageRunsAtStart) {
  const std::string planted = testing_support::ReadFile(PLANTED_LIB);
  struct Case {
    const char* what;
    bool maker_signed_it;
  };
  // The refused case first: a library already loaded under its name would
  // not run its start-up code again.
  for (const Case c : {Case{"the library was swapped after signing", false},
                       Case{"the maker signed this very library", true}}) {
    // Both cases end with the same library bytes on disk. They differ only in whether Sign saw
    // those bytes or the placeholder text.
    SCOPED_TRACE(c.what);
    SignedPackage package;
    package.files["_tmp_/libHIDcontrol.so"] = c.maker_signed_it ? planted : "the maker's library";
    package.Sign();
    package.files["_tmp_/libHIDcontrol.so"] = planted;
    package.LayOut();
    // The marker file lies beside the package folder, not in it, so it cannot become an unlisted
    // file of the package. Its name is built from the folder's own name to keep it apart from
    // other runs.
    const fs::path ran =
        package.scene.root.path().parent_path() / (package.scene.root.path().filename().string() + ".ran");
    ::setenv("BOX_PLANTED_RAN", ran.c_str(), 1);
    // The variable has to be set before StartInPackage, since the library's start-up code runs
    // while it is being loaded.
    box_update::StdFileSystem files;
    box_update::ProgramStart start =
        box_update::StartInPackage(files, package.scene.root.path(), package.scene.form.trusted_keys);
    ::unsetenv("BOX_PLANTED_RAN");
    // A refused package yields no HID object and explains itself in the refusal text.
    EXPECT_EQ(start.hid != nullptr, c.maker_signed_it) << start.refusal;
    // The marker's absence shows that the library was not even loaded, which the missing HID
    // object alone would not prove.
    EXPECT_EQ(fs::exists(ran), c.maker_signed_it);
    if (c.maker_signed_it) {
      EXPECT_EQ(start.package_status, "Package signed by: maker");
    } else {
      EXPECT_NE(start.refusal.find("\"_tmp_/libHIDcontrol.so\" does not match its SHA-256 sum"),
                std::string::npos)
          << start.refusal;
    }
    // The marker is outside the package folder, so it is removed by hand; removing one that was
    // never made is no error.
    fs::remove(ran);
  }
}

}  // namespace
}  // namespace box_update_test
