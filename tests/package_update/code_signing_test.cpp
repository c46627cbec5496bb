// Authenticode: a certificate authority and the maker's code-signing
// certificate made with openssl at test time, Windows packages whose
// programs package_update signs with osslsigncode, and --check refusing a
// program that was replaced or changed after signing.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <sstream>

#include "package_update/binary_kind.h"
#include "package_update/code_signature.h"
#include "package_update/command.h"
#include "package_update/manifest.h"
#include "package_update/osslsigncode.h"
#include "package_update/package_io.h"
#include "tests/fakes/library_images.h"
#include "tests/package_update/package_fixture.h"

namespace {

namespace fs = std::filesystem;
using ::testing::HasSubstr;
using ::testing::Not;
using testing_support::ReadFile;
using testing_support::WriteFile;

// The shell only in the fixture, for openssl; every path quoted.
std::string Quoted(const fs::path& path) { return "'" + path.string() + "'"; }
// ASSERT_EQ leaves only this function, and needs it to return void. A caller such as MakeAuthority
// goes on to its next command, so the first failure in the log is the one to look at. The
// command's output is thrown away; the failure message shows the command instead.
void Shell(const std::string& command) {
  ASSERT_EQ(std::system((command + " >/dev/null 2>&1").c_str()), 0) << command;
}

// An authority and a code-signing certificate it issued, P-256 keys.
void MakeAuthority(const fs::path& folder, const std::string& name) {
  fs::create_directories(folder);
  // The root signs itself (-x509) and is marked as an authority that may sign certificates, which
  // chain verification asks for. -nodes leaves the key without a pass phrase, so openssl does not
  // stop to ask for one. The name goes between single quotes as it is and so must not hold one.
  Shell("openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:P-256 -nodes -days 30 -subj '/CN=" + name +
        " Root' -addext basicConstraints=critical,CA:TRUE -addext keyUsage=critical,keyCertSign -keyout " +
        Quoted(folder / "ca key.pem") + " -out " + Quoted(folder / "ca.pem"));
  WriteFile(folder / "code.ext",
            "basicConstraints=CA:FALSE\nkeyUsage=critical,digitalSignature\nextendedKeyUsage=codeSigning\n");
  Shell("openssl req -newkey ec -pkeyopt ec_paramgen_curve:P-256 -nodes -subj '/CN=" + name +
        "/O=Makers' -keyout " + Quoted(folder / "maker key.pem") + " -out " + Quoted(folder / "maker.csr"));
  // The extensions come from code.ext, which marks the certificate as no authority and allows it
  // code signing.
  Shell("openssl x509 -req -days 30 -in " + Quoted(folder / "maker.csr") + " -CA " +
        Quoted(folder / "ca.pem") + " -CAkey " + Quoted(folder / "ca key.pem") +
        " -CAcreateserial -extfile " + Quoted(folder / "code.ext") + " -out " +
        Quoted(folder / "maker cert.pem"));
}

// Fixture with a working signing tool, a maker's key pair and a windows-x64 package description.
// Tests build with BuildArgs and PemKey, verify with Check, and read the result from the exit code
// and from out_ and err_.
class CodeSigning : public package_test::PackageFixture {
 protected:
  void SetUp() override {
    // A fatal failure in SetUp keeps the test body from running, so a missing tool gives this one
    // message and no chain of later ones. The test fails then; it is not skipped.
    ASSERT_EQ(std::system("osslsigncode --version >/dev/null 2>&1"), 0)
        << "osslsigncode is missing: scripts/install_deps.sh installs it";
    ports_.signing_tool = &osslsigncode_;
    keys_ = root_ / "code signing ü";
    MakeAuthority(keys_, "Maker Test Ltd");
    // Programs osslsigncode takes: PE files with a section, as built.
    const fs::path bin = Programs("windows-x64");
    for (const char* program : {"box_update.exe", "flash_loader.exe", "flash_loader_basic.exe"})
      WriteFile(bin / program, testing_support::PeLibrary(package::kPeMachineX64, {"main"}));
    WriteFile(root_ / "src/update.txt", package_test::DescriptionText("windows-x64"));
  }

  // Each run replaces out_ and err_, so a test has to look at them before it calls Run or Check
  // again. The tests expect 0 for success, 1 for a package or key that fails, and 2 for options
  // that do not go together.
  int Run(const std::vector<std::string>& args) {
    std::ostringstream out, err;
    const int code = package::RunCommand(args, ports_, Programs("linux"), out, err);
    out_ = out.str();
    err_ = err.str();
    return code;
  }

  std::vector<std::string> BuildArgs(const fs::path& out, const std::vector<std::string>& key_options) {
    std::vector<std::string> args{(root_ / "src/update.txt").string(), "--programs",
                                  Programs("windows-x64").string(), "--out", out.string()};
    args.insert(args.end(), key_options.begin(), key_options.end());
    return args;
  }
  std::vector<std::string> PemKey() const {
    return {"--code-sign-cert", (keys_ / "maker cert.pem").string(), "--code-sign-key",
            (keys_ / "maker key.pem").string()};
  }
  // Without an authority --check can still tell whether a file was changed since signing, but not
  // whether its certificate is to be believed; the tests run both ways to keep the two judgements
  // apart.
  int Check(const fs::path& package, bool with_authority = true) {
    if (!with_authority) return Run({"--check", package.string()});
    return Run({"--check", "--trust-ca", (keys_ / "ca.pem").string(), package.string()});
  }

  package::Osslsigncode osslsigncode_;
  package::Ports ports_{files_, folders_, archives_};
  fs::path keys_;
};

constexpr const char* kWindowsPrograms[] = {"box_update.exe", "_tmp_/flash_loader.exe",
                                            "_tmp_/flash_loader_basic.exe", "_tmp_/HIDcontrol.dll"};

TEST_F(CodeSigning, SignedPackagePassesAndNamesItsSigner) {
  // The maker's key as a PEM pair, and as a PKCS#12 file whose password
  // lies in a file.
  Shell("openssl pkcs12 -export -passout pass:sesame -in " + Quoted(keys_ / "maker cert.pem") + " -inkey " +
        Quoted(keys_ / "maker key.pem") + " -out " + Quoted(keys_ / "maker.p12"));
  // The PKCS#12 file was made with the bare password. That the build succeeds shows the newline at
  // the end of this file is not taken as part of it.
  WriteFile(keys_ / "password", "sesame\n");
  const struct {
    const char* what;
    std::vector<std::string> options;
  } keys[] = {
      {"PEM pair", PemKey()},
      {"PKCS#12",
       {"--code-sign-pkcs12", (keys_ / "maker.p12").string(), "--code-sign-password-file",
        (keys_ / "password").string()}},
  };
  for (const auto& key : keys) {
    SCOPED_TRACE(key.what);
    const fs::path out = root_ / key.what;
    ASSERT_EQ(Run(BuildArgs(out, key.options)), 0) << err_;
    EXPECT_THAT(out_, HasSubstr("programs code-signed"));
    for (const char* program : kWindowsPrograms)
      EXPECT_TRUE(package::HasCertificateTable(ReadFile(out / "fw_pkg" / program))) << program;
    // The build writes the package as a folder and as a zip file; both must give the same verdict,
    // which shows that the signed bytes went into the archive.
    for (const fs::path package : {out / "fw_pkg", out / "fw_pkg.zip"}) {
      EXPECT_EQ(Check(package), 0) << out_;
      for (const char* program : kWindowsPrograms)
        EXPECT_THAT(out_,
                    HasSubstr(std::string(program) + ": code-signed by \"Maker Test Ltd\", a certificate"));
      // Without an authority the signer is named, its certificate not judged.
      EXPECT_EQ(Check(package, false), 0) << out_;
      EXPECT_THAT(out_, HasSubstr("box_update.exe: code-signed by \"Maker Test Ltd\" (give --trust-ca"));
    }
  }
}

// An attacker who changes a program also writes new sums; the code
// signature is what still tells.
TEST_F(CodeSigning, CheckRefusesProgramsReplacedOrChangedAfterSigning) {
  ASSERT_EQ(Run(BuildArgs(root_ / "out", PemKey())), 0) << err_;
  const fs::path pristine = root_ / "out/fw_pkg";
  MakeAuthority(root_ / "other", "Someone Else");
  std::string other_signed;
  {
    package::CodeSigningKey other{(root_ / "other/maker cert.pem").string(),
                                  (root_ / "other/maker key.pem").string()};
    // Signed directly through SignProgram, with no package build. The signature fits the file;
    // what differs is the authority behind it, the one thing this case should trip over.
    const auto result = package::SignProgram(osslsigncode_, other, "box_update.exe",
                                             testing_support::PeLibrary(package::kPeMachineX64, {"evil"}));
    ASSERT_EQ(result.error, "");
    other_signed = result.bytes;
  }
  // XOR with a mask other than zero changes the byte whatever it held, while a fixed value might
  // be the one already there. The offset must lie within the file.
  const auto flip = [](const fs::path& file, std::size_t at) {
    std::string bytes = ReadFile(file);
    bytes[at] = static_cast<char>(bytes[at] ^ 0x5A);
    WriteFile(file, bytes);
  };
  struct Case {
    const char* what;
    std::function<void(const fs::path&)> change;
    const char* finding;
    int without_authority;  // --check's exit code without --trust-ca
  };
  // The last number tells what a finding rests on. A changed program or a damaged signature shows
  // by itself, so --check gives 1 even without --trust-ca; an unsigned program or another
  // authority's certificate is an error only when an authority is named, so it gives 0 there.
  const Case cases[] = {
      {"box_update.exe replaced by an unsigned one",
       [](const fs::path& p) {
         WriteFile(p / "box_update.exe", testing_support::PeLibrary(package::kPeMachineX64, {"evil"}));
       },
       "box_update.exe: is not code-signed, so Windows names its publisher \"Unknown publisher\"", 0},
      {"a loader changed after signing",
       [&](const fs::path& p) { flip(p / "_tmp_/flash_loader.exe", 0x420); },
       "_tmp_/flash_loader.exe: was changed after it was code-signed", 1},
      {"box_update.exe signed by another authority's certificate",
       [&](const fs::path& p) { WriteFile(p / "box_update.exe", other_signed); },
       "box_update.exe: is code-signed by \"Someone Else\", whose certificate does not verify against the "
       "--trust-ca authorities (osslsigncode: unable to get local issuer certificate)",
       0},
      {"the basic loader's signature damaged",
       [&](const fs::path& p) {
         // The first byte of the PKCS#7 structure, after the certificate
         // table's own 8-byte header (the table's file offset: PE32+
         // data directory 4).
         const std::string bytes = ReadFile(p / "_tmp_/flash_loader_basic.exe");
         std::size_t table = 0;
         // The offset is stored low byte first, so the loop starts at the highest: bytes 00 06 00
         // 00 give 0, 0, 6 and then 0x600. Its place is 0x58 + 112 + 32: the start of the optional
         // header, the fields before the directories, and four entries of 8 bytes. Without the
         // cast, a byte above 0x7F would be widened as a negative number where char is signed, and
         // spoil the result.
         for (int i = 3; i >= 0; --i)
           table = table << 8 | static_cast<unsigned char>(bytes[0x58 + 112 + 32 + i]);
         flip(p / "_tmp_/flash_loader_basic.exe", table + 8);
       },
       "_tmp_/flash_loader_basic.exe: has a code signature that cannot be read", 1},
      {"an unsigned program under another name",
       [](const fs::path& p) {
         WriteFile(p / "_tmp_/helper.dat", testing_support::PeLibrary(package::kPeMachineX64, {"x"}));
       },
       "_tmp_/helper.dat: is not code-signed", 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const fs::path package = root_ / "cases/fw_pkg";
    fs::remove_all(package.parent_path());
    fs::create_directories(package.parent_path());
    fs::copy(pristine, package, fs::copy_options::recursive);
    c.change(package);
    std::string error;
    const auto loaded = package::LoadPackage(ports_, package, error);
    ASSERT_EQ(error, "");
    // With the sums written anew the manifest agrees with the changed files, so the exit code 1
    // below cannot come from a wrong sum.
    WriteFile(package / "SHA256SUMS", package::ManifestText(loaded.tree));
    EXPECT_EQ(Check(package), 1) << out_;
    EXPECT_THAT(out_, HasSubstr(c.finding));
    EXPECT_EQ(Check(package, false), c.without_authority) << out_;
  }
}

TEST_F(CodeSigning, KeyMaterialThatCannotBeUsedIsOneClearError) {
  WriteFile(keys_ / "junk.pem", "-----BEGIN CERTIFICATE-----\nAAAA\n-----END CERTIFICATE-----\n");
  const std::string cert = (keys_ / "maker cert.pem").string(), key = (keys_ / "maker key.pem").string(),
                    junk = (keys_ / "junk.pem").string(), missing = (keys_ / "gone.pem").string(),
                    other_key = (keys_ / "ca key.pem").string();
  const struct {
    const char* what;
    std::vector<std::string> options;
    int code;
    std::string error;
  } cases[] = {
      {"a certificate that is not there",
       {"--code-sign-cert", missing, "--code-sign-key", key},
       1,
       "the code-signing certificate \"" + missing + "\" cannot be read: check its path"},
      {"a key that is not there",
       {"--code-sign-cert", cert, "--code-sign-key", missing},
       1,
       "the code-signing key \"" + missing + "\" cannot be read"},
      {"a certificate that is none",
       {"--code-sign-cert", junk, "--code-sign-key", key},
       1,
       "cannot code-sign _tmp_/HIDcontrol.dll with the certificate \"" + junk + "\" and key \"" + key + "\""},
      {"a key of another certificate",
       {"--code-sign-cert", cert, "--code-sign-key", other_key},
       1,
       "check that the files are the maker's certificate and its key"},
      {"a PKCS#12 file that is none",
       {"--code-sign-pkcs12", junk},
       1,
       "cannot code-sign _tmp_/HIDcontrol.dll with \""},
      {"a certificate without its key", {"--code-sign-cert", cert}, 2, "go together"},
      {"both key forms",
       {"--code-sign-cert", cert, "--code-sign-key", key, "--code-sign-pkcs12", junk},
       2,
       "not both"},
      {"a password without a key", {"--code-sign-password-file", junk}, 2, "need a key"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(Run(BuildArgs(root_ / "out", c.options)), c.code);
    EXPECT_THAT(err_, HasSubstr(c.error));
    // One newline means one line of error: although four files would be signed, the first failure
    // is reported and ends the build, and no package folder is left behind.
    EXPECT_EQ(std::count(err_.begin(), err_.end(), '\n'), 1) << err_;
    EXPECT_FALSE(fs::exists(root_ / "out/fw_pkg"));
  }

  WriteFile(root_ / "src/linux.txt", package_test::DescriptionText("linux"));
  EXPECT_EQ(Run({(root_ / "src/linux.txt").string(), "--programs", Programs("linux").string(), "--out",
                 (root_ / "out").string(), "--code-sign-cert", cert, "--code-sign-key", key}),
            1);
  EXPECT_THAT(err_, HasSubstr("is for linux, whose programs Windows does not run"));

  ASSERT_EQ(Run(BuildArgs(root_ / "signed", PemKey())), 0) << err_;
  for (const auto& [authority, error] :
       {std::pair{missing, "the certificate authority \"" + missing + "\" cannot be read"},
        std::pair{key, "\"" + key + "\" holds no certificate in PEM form"}}) {
    EXPECT_EQ(Run({"--check", "--trust-ca", authority, (root_ / "signed/fw_pkg").string()}), 1);
    EXPECT_THAT(err_, HasSubstr(error));
  }
}

// Without osslsigncode a signature cannot be made or verified: said so,
// with what to install.
TEST_F(CodeSigning, MissingToolIsNamed) {
  // The package has to be signed with the real tool first; only then does ports_ point to the
  // absent one. ports_ keeps an address, so absent must live until the last Run.
  ASSERT_EQ(Run(BuildArgs(root_ / "signed", PemKey())), 0) << err_;
  package::Osslsigncode absent("osslsigncode-that-is-not-installed");
  ports_.signing_tool = &absent;
  EXPECT_EQ(Run(BuildArgs(root_ / "out", PemKey())), 1);
  EXPECT_THAT(err_, HasSubstr("(osslsigncode could not be started)"));
  EXPECT_EQ(Check(root_ / "signed/fw_pkg"), 1);
  EXPECT_THAT(out_,
              HasSubstr("box_update.exe: has a code signature that was not verified (osslsigncode could "
                        "not be started): install osslsigncode"));
}

TEST(CertificateTable, ReadsOnlyWhatTheFileHolds) {
  const std::string library = testing_support::PeLibrary(package::kPeMachineX86, {"f"});
  std::string with_table = library;
  // The size sits 4 bytes into entry 4, at 88 + 96 + 32 + 4 = 220; PE32 has 96 bytes before the
  // directories where PE32+ has 112. This one nonzero size byte is what makes the file count as
  // signed.
  with_table[0x58 + 96 + 8 * 4 + 4] = 8;  // PE32: the certificate directory's size
  // The header beyond the end has 2 + 0x3A = 0x3C bytes before the position field, which then
  // reads 0x7FFFFFFF, far outside the file. The last case keeps 221 bytes: the size byte of 8 at
  // 220 is still there, but the field's other three are not, so the answer must be false.
  const struct {
    const char* what;
    std::string bytes;
    bool signed_;
  } cases[] = {
      {"nothing", "", false},
      {"MZ alone", "MZ", false},
      {"a header beyond the end", std::string("MZ") + std::string(0x3A, '\0') + "\xFF\xFF\xFF\x7F", false},
      {"no optional header", package_test::PeFile(package::kPeMachineX64), false},
      {"an unsigned library", library, false},
      {"a certificate directory", with_table, true},
      {"cut before the directory", with_table.substr(0, 0x58 + 96 + 8 * 4 + 5), false},
  };
  for (const auto& c : cases) EXPECT_EQ(package::HasCertificateTable(c.bytes), c.signed_) << c.what;
}

}  // namespace
