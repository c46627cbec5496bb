// The maker's side of signing: a key pair, a signed build, and --check with
// the public key naming what was tampered with.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <functional>

#include "tests/package_update/package_fixture.h"

namespace {

namespace fs = std::filesystem;
using ::testing::HasSubstr;
using testing_support::ReadFile;
using testing_support::WriteFile;

// Adds a signed build and a keyed check to the fixture. Both use the key pair at root_/maker, so
// BuildSigned has to run before CheckWithKey.
class Signing : public package_test::PackageFixture {
 protected:
  // A signed Linux package, built once per test: root_/out/fw_pkg.
  void BuildSigned() {
    // --make-key takes a path without an extension and writes maker.key and maker.pub beside each
    // other. The private half signs the build below, and the public half is what CheckWithKey
    // passes on. The function returns void because ASSERT_EQ needs that.
    ASSERT_EQ(Run({"--make-key", (root_ / "maker").string()}), 0) << err_;
    WriteFile(root_ / "src/update.txt", package_test::DescriptionText("linux"));
    ASSERT_EQ(Run({(root_ / "src/update.txt").string(), "--programs", Programs("linux").string(), "--out",
                   (root_ / "out").string(), "--sign", (root_ / "maker.key").string()}),
              0)
        << err_;
  }
  int CheckWithKey(const fs::path& package) {
    return Run({"--check", "--public-key", (root_ / "maker.pub").string(), package.string()});
  }
};

TEST_F(Signing, MakeKeySignCheck) {
  BuildSigned();
  // The mask keeps all permission bits, so the comparison is exact: the owner may read and write
  // the private key, and group and others get nothing.
  EXPECT_EQ(fs::status(root_ / "maker.key").permissions() & fs::perms::all,
            fs::perms::owner_read | fs::perms::owner_write);
  EXPECT_THAT(ReadFile(root_ / "maker.pub"), HasSubstr("BEGIN PUBLIC KEY"));
  // The signature covers SHA256SUMS, so it cannot be listed there: adding its sum would change the
  // very text that was signed.
  EXPECT_THAT(ReadFile(root_ / "out/fw_pkg/SHA256SUMS"), ::testing::Not(HasSubstr("SHA256SUMS.sig")));
  // A key pair is never made over an existing one.
  const std::string key = ReadFile(root_ / "maker.key");
  EXPECT_EQ(Run({"--make-key", (root_ / "maker").string()}), 1);
  EXPECT_EQ(ReadFile(root_ / "maker.key"), key);

  for (const char* package : {"out/fw_pkg", "out/fw_pkg.tar.gz"}) {
    SCOPED_TRACE(package);
    EXPECT_EQ(CheckWithKey(root_ / package), 0) << out_;
    EXPECT_THAT(out_, HasSubstr("SHA256SUMS.sig: a good signature of maker"));
    // Without the public key the signature is only read.
    EXPECT_EQ(Run({"--check", (root_ / package).string()}), 0) << out_;
    EXPECT_THAT(out_, HasSubstr("give --public-key to verify it"));
  }
}

// Each case damages a new copy of one signed package in a single way and expects exit code 1 and a
// finding that names the cause. Changes to package files show up against SHA256SUMS, and changes
// to SHA256SUMS itself show up against the signature.
TEST_F(Signing, CheckNamesWhatWasTamperedWith) {
  BuildSigned();
  const fs::path signed_package = root_ / "out/fw_pkg";
  struct Case {
    const char* what;
    // A std::function rather than a plain function pointer, because the case with another key
    // captures the fixture to call Run.
    std::function<void(const fs::path&)> change;
    const char* finding;
    const char* not_said = nullptr;  // a finding that would be untrue here
  };
  const Case cases[] = {
      {"a changed script",
       [](const fs::path& p) {
         // SHA256SUMS is left as it was, so the signature still fits it and the finding is about
         // the script's sum.
         WriteFile(p / "_tmp_/_load_2_tmp.bat", ReadFile(p / "_tmp_/_load_2_tmp.bat") + "x\n");
       },
       "_tmp_/_load_2_tmp.bat: does not match"},
      {"a changed image", [](const fs::path& p) { WriteFile(p / "_tmp_/box_fw.v108.bin", "other"); },
       "_tmp_/box_fw.v108.bin: does not match"},
      {"a changed loader",
       [](const fs::path& p) {
         WriteFile(p / "_tmp_/flash_loader", ReadFile(p / "_tmp_/flash_loader") + "x");
       },
       "_tmp_/flash_loader: does not match"},
      {"an added script", [](const fs::path& p) { WriteFile(p / "_tmp_/1_load_2_tmp.bat", "#!/bin/sh\n"); },
       "_tmp_/1_load_2_tmp.bat: is not listed"},
      {"a removed file", [](const fs::path& p) { fs::remove(p / "_tmp_/_load_3_tmp.bat"); },
       "_tmp_/_load_3_tmp.bat: is listed in SHA256SUMS but missing"},
      {"sums written anew",
       [](const fs::path& p) { WriteFile(p / "SHA256SUMS", ReadFile(p / "SHA256SUMS") + "\n"); },
       "SHA256SUMS.sig: does not verify with the key of maker it names: SHA256SUMS was changed after "
       "signing, or another key made the signature"},
      {"signed with another key",
       [&](const fs::path& p) {
         // The second pair gets its own folder, so maker.pub stays the key that the check uses.
         // The package is then built again from the same description, giving a valid signature by
         // the wrong key rather than a broken one.
         fs::create_directories(root_ / "other");
         ASSERT_EQ(Run({"--make-key", (root_ / "other/key").string()}), 0) << err_;
         // A build refuses an existing package folder, so the copy has to go first. The new one
         // lands at the same path because the description's name, fw_pkg, is also the last part of
         // p.
         fs::remove_all(p);
         ASSERT_EQ(Run({(root_ / "src/update.txt").string(), "--programs", Programs("linux").string(),
                        "--out", p.parent_path().string(), "--sign", (root_ / "other/key.key").string()}),
                   0)
             << err_;
       },
       "SHA256SUMS.sig: was made with another key"},
      {"a signature cut short",
       [](const fs::path& p) {
         WriteFile(p / "SHA256SUMS.sig", ReadFile(p / "SHA256SUMS.sig").substr(0, 90));
       },
       "SHA256SUMS.sig: is damaged or cut short"},
      {"a garbage signature",
       [](const fs::path& p) { WriteFile(p / "SHA256SUMS.sig", std::string(200, 'Z')); },
       "SHA256SUMS.sig: is damaged or cut short"},
      {"no signature", [](const fs::path& p) { fs::remove(p / "SHA256SUMS.sig"); },
       "SHA256SUMS.sig: missing: the package is not signed"},
      {"a signature file that is a folder",
       [](const fs::path& p) {
         // The name still exists afterwards, but as a folder with a file in it. It must count as
         // no signature, not as a damaged one.
         fs::remove(p / "SHA256SUMS.sig");
         fs::create_directories(p / "SHA256SUMS.sig");
         WriteFile(p / "SHA256SUMS.sig/x", "x");
       },
       "SHA256SUMS.sig: missing: the package is not signed"},
      {"a signature that is a link to another package's",
       [](const fs::path& p) {
         // The real signature is moved out of the package and linked back, so its bytes would
         // still verify. The refusal therefore rests on the link alone, and the output must not
         // also say that the package is not signed.
         fs::rename(p / "SHA256SUMS.sig", p.parent_path() / "elsewhere.sig");
         fs::create_symlink(p.parent_path() / "elsewhere.sig", p / "SHA256SUMS.sig");
       },
       "SHA256SUMS.sig: is a link or special file; a package holds plain files only\n", "not signed"},
  };
  const fs::path pristine = root_ / "pristine";
  fs::copy(signed_package, pristine, fs::copy_options::recursive);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const fs::path package = root_ / "cases" / "fw_pkg";
    // Clearing the whole cases folder, not just the package, also removes what a case leaves
    // beside it: the archive from the build with another key, or elsewhere.sig.
    fs::remove_all(package.parent_path());
    fs::create_directories(package.parent_path());
    fs::copy(pristine, package, fs::copy_options::recursive);
    c.change(package);
    EXPECT_EQ(CheckWithKey(package), 1) << out_;
    EXPECT_THAT(out_, HasSubstr(c.finding));
    if (c.not_said != nullptr) {
      EXPECT_THAT(out_, ::testing::Not(HasSubstr(c.not_said)));
    }
  }
}

// An update leaves the programs' logs, markers and progress records in the
// package folder; the window passes over them, and so does --check.
TEST_F(Signing, ThePackageStaysCleanAfterAnUpdateRanInIt) {
  BuildSigned();
  const fs::path package = root_ / "out/fw_pkg";
  // None of these files is in SHA256SUMS, yet the check must pass. The last one lies at the top of
  // the package and the others in _tmp_, so a name is accepted only together with its place.
  for (const char* left :
       {"_tmp_/HID_Send.log", "_tmp_/HID_Load.log", "_tmp_/HID_param.log", "_tmp_/_load_Y.tmp",
        "_tmp_/HID_progress.txt", "_tmp_/_CheckHid.log", "HID_Load.tmp"}) {
    WriteFile(package / left, "written by a run\n");
  }
  EXPECT_EQ(CheckWithKey(package), 0) << out_;
  // Anywhere else such a name is a file the maker did not list.
  WriteFile(package / "HID_Send.log", "x");
  // HID_Send.log passed in _tmp_ just above; the same name at the top of the package is now the
  // one thing that makes the check fail.
  EXPECT_EQ(CheckWithKey(package), 1);
  EXPECT_THAT(out_, HasSubstr("HID_Send.log: is not listed in SHA256SUMS"));
}

TEST_F(Signing, RefusesKeysThatAreNone) {
  WriteFile(root_ / "src/update.txt", package_test::DescriptionText("linux"));
  // The PEM frame is right, but the base64 inside decodes to only three bytes, so the key has to
  // be refused for its content.
  WriteFile(root_ / "bad.pem", "-----BEGIN PUBLIC KEY-----\nAAAA\n-----END PUBLIC KEY-----\n");
  // The src folder holds no package, yet the error expected is about the key, so a bad key is
  // reported whatever the path leads to.
  EXPECT_EQ(Run({"--check", "--public-key", (root_ / "bad.pem").string(), (root_ / "src").string()}), 1);
  EXPECT_THAT(err_, HasSubstr("is no P-256 public key"));
  EXPECT_EQ(Run({(root_ / "src/update.txt").string(), "--programs", Programs("linux").string(), "--out",
                 (root_ / "out").string(), "--sign", (root_ / "bad.pem").string()}),
            1);
  EXPECT_THAT(err_, HasSubstr("the private key is no P-256 key"));
  // The key is refused before the package folder is made, so no unsigned package is left behind.
  EXPECT_FALSE(fs::exists(root_ / "out/fw_pkg"));
}

}  // namespace
