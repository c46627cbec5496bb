/*
 * Runs the package_update command line over real folders and archives and checks exit codes,
 * messages and what lands on disk. Tests either build a package from a description written to
 * src/update.txt, or write a folder or archive directly through the ports to get contents that a
 * normal build would not give. Exit code 0 means done or clean, 1 means the request was refused or
 * problems were found, and 2 means the command line itself was incomplete or had an unknown
 * option. Where nothing may be written, the path listings before and after are compared.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "package_update/command.h"
#include "package_update/manifest.h"
#include "package_update/package_io.h"
#include "tests/package_update/package_fixture.h"

namespace {

using package_test::DescriptionText;

namespace fs = std::filesystem;
using ::testing::HasSubstr;
using testing_support::ReadFile;
using testing_support::WriteFile;

class PackageCommand : public package_test::PackageFixture {
 protected:
  // Every path under the temporary folder, to show nothing else was written.
  std::set<std::string> Everything() const {
    // The set holds the paths of files and folders, not their contents, so two equal sets mean
    // that nothing was created or removed.
    std::set<std::string> paths;
    for (const auto& entry : fs::recursive_directory_iterator(root_)) paths.insert(entry.path().string());
    return paths;
  }
};

// The publisher's three commands: describe, build, check; the folder and the
// archive both pass, and the same description gives the same archive bytes.
TEST_F(PackageCommand, DescribeBuildCheck) {
  // A failure ends the test here, since the next lines need the written file. The second run on
  // the same path must then exit with 1.
  ASSERT_EQ(Run({"--describe", (root_ / "src/new.txt").string()}), 0) << err_;
  EXPECT_THAT(ReadFile(root_ / "src/new.txt"), HasSubstr("target = linux"));
  EXPECT_EQ(Run({"--describe", (root_ / "src/new.txt").string()}), 1);  // never overwritten

  for (const char* target : {"linux", "windows-x64"}) {
    SCOPED_TRACE(target);
    const bool windows = std::string(target) != "linux";
    WriteFile(root_ / "src/update.txt", DescriptionText(target));
    // Each target gets its own output folder, since both packages are called fw_pkg and a build
    // refuses a folder that already exists.
    const fs::path out = root_ / (std::string("out-") + target);
    ASSERT_EQ(Run({(root_ / "src/update.txt").string(), "--programs", Programs(target).string(), "--out",
                   out.string()}),
              0)
        << err_;
    // The archive's format follows the target: zip for Windows, tar.gz for Linux.
    const fs::path archive = out / (windows ? "fw_pkg.zip" : "fw_pkg.tar.gz");
    EXPECT_TRUE(fs::is_regular_file(out / "fw_pkg/_tmp_/_load_2_tmp.bat"));
    EXPECT_EQ(fs::is_regular_file(out / "fw_pkg/box_update.exe"), windows);
    // The execute permission is looked at only for the Linux package, whose loader has to be
    // startable after the build.
    if (!windows) {
      EXPECT_NE(fs::status(out / "fw_pkg/_tmp_/flash_loader").permissions() & fs::perms::owner_exec,
                fs::perms::none);
    }
    EXPECT_EQ(Run({"--check", (out / "fw_pkg").string()}), 0) << out_;
    EXPECT_EQ(Run({"--check", archive.string()}), 0) << out_;
    // Run replaced out_ with the archive's report, so this line speaks for the archive; the folder
    // is covered by its exit code above.
    EXPECT_THAT(out_, HasSubstr("the package is clean"));

    // Built again elsewhere: the same bytes.
    const std::string first = ReadFile(archive);
    // The second build goes to out/again, next to the first package and not inside it, so neither
    // build finds its own output in the way. Equal bytes mean that nothing that varies between
    // runs, such as the current time or the output path, gets into the archive.
    ASSERT_EQ(Run({(root_ / "src/update.txt").string(), "--programs", Programs(target).string(), "--out",
                   (out / "again").string()}),
              0)
        << err_;
    EXPECT_EQ(ReadFile(out / "again" / archive.filename()), first);

    // A package folder or archive that is already there is left alone.
    const auto before = Everything();
    // This is the first build command once more, now with its results in place. The snapshot was
    // taken after the second build, so out/again is in both listings.
    EXPECT_EQ(Run({(root_ / "src/update.txt").string(), "--programs", Programs(target).string(), "--out",
                   out.string()}),
              1);
    EXPECT_THAT(err_, HasSubstr("already exists"));
    EXPECT_EQ(Everything(), before);
  }
}

// Bad descriptions stop before anything is written, with a non-zero exit.
TEST_F(PackageCommand, BadInputWritesNothing) {
  struct Case {
    std::string description;
    const char* message;
  };
  const Case cases[] = {
      {DescriptionText("linux", "flash_loader", "owner = me\n"), "line 10: unknown key \"owner\""},
      {DescriptionText("linux", "flash_loader", "previous_image = images/none.bin\nprevious_label = v1\n"),
       "line 10: cannot read"},
      {DescriptionText("linux", "flash_loader",
                       "previous_image = ../../../etc/passwd\nprevious_label = v1\n"),
       "climbs out"},
      {"name = ../../escape\n", "climbs out of the output folder"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.message);
    WriteFile(root_ / "src/update.txt", c.description);
    // Taken after update.txt is written, so the description itself does not count as a difference,
    // while a newly made out folder would.
    const auto before = Everything();
    EXPECT_EQ(Run({(root_ / "src/update.txt").string(), "--out", (root_ / "out").string()}), 1);
    EXPECT_THAT(err_, HasSubstr(c.message));
    EXPECT_EQ(Everything(), before);
  }
  // No arguments, or --check without a package, is a usage error and gives 2. A path that exists
  // but is no package is a proper request that fails, and gives 1.
  EXPECT_EQ(Run({}), 2);
  EXPECT_EQ(Run({"--check"}), 2);
  EXPECT_EQ(Run({"--check", (root_ / "src/texts/D1.rtf").string()}), 1);
  EXPECT_THAT(err_, HasSubstr("is neither a package folder nor"));
}

// Archives whose entries would unpack outside the package are named entry by
// entry and nothing is unpacked.
TEST_F(PackageCommand, ArchiveEntriesThatClimbOutAreNamed) {
  using Kind = package::ListedEntry::Kind;
  // Only the first entry is acceptable. In the second, pkg goes one level down and two ".." go up,
  // ending one level above the start. In the fourth, backslashes count as separators too: pkg and
  // _tmp_ make two levels and three ".." leave the package again.
  const std::vector<package::ArchiveEntry> entries = {
      {"pkg/_tmp_/D1.txt", Kind::File, "text", false},
      {"pkg/../../evil.sh", Kind::File, "rm -rf ~", true},
      {"/etc/cron.d/evil", Kind::File, "x", false},
      {"pkg/_tmp_\\..\\..\\..\\win.bat", Kind::File, "x", false},
      {"pkg/_tmp_/link", Kind::Link, "", false},
  };
  for (const char* name : {"bad.tar.gz", "bad.zip"}) {
    SCOPED_TRACE(name);
    const fs::path archive = root_ / "arch" / name;
    fs::create_directories(archive.parent_path());
    // The archive is written straight through the port, because such entry names have to reach
    // --check without a description or a layout in between.
    archives_.Write(archive,
                    std::string(name).find("zip") != std::string::npos ? package::ArchiveFormat::Zip
                                                                       : package::ArchiveFormat::TarGz,
                    entries);
    const auto before = Everything();
    EXPECT_EQ(Run({"--check", archive.string()}), 1);
    EXPECT_THAT(out_, HasSubstr("pkg/../../evil.sh: climbs out of the package"));
    EXPECT_THAT(out_, HasSubstr("/etc/cron.d/evil: has an absolute name"));
    EXPECT_THAT(out_, HasSubstr("pkg/_tmp_\\..\\..\\..\\win.bat: climbs out of the package"));
    EXPECT_THAT(out_, HasSubstr("pkg/_tmp_/link: is a link or special file"));
    // The missing script is reported along with the bad names, so the check does not stop at the
    // first problem it finds.
    EXPECT_THAT(out_, HasSubstr("_tmp_/_load_2_tmp.bat: missing"));
    EXPECT_EQ(Everything(), before);
  }
}

// A package folder with a link in it is refused, link by link.
TEST_F(PackageCommand, LinksInAFolderAreRefused) {
  WriteFile(root_ / "src/update.txt", DescriptionText("linux"));
  ASSERT_EQ(Run({(root_ / "src/update.txt").string(), "--out", (root_ / "out").string()}), 0) << err_;
  // The file has to go first, because create_symlink fails when the path already exists. The link
  // then stands under a name the package is expected to have, so only its kind is wrong.
  fs::remove(root_ / "out/fw_pkg/_tmp_/D1.txt");
  fs::create_symlink("/etc/passwd", root_ / "out/fw_pkg/_tmp_/D1.txt");
  EXPECT_EQ(Run({"--check", (root_ / "out/fw_pkg").string()}), 1);
  EXPECT_THAT(out_, HasSubstr("_tmp_/D1.txt: is a link or special file"));
}

// Names a Windows package cannot hold are named, in a folder and in an archive.
TEST_F(PackageCommand, WindowsNamesAreRefusedInFoldersAndArchives) {
  WriteFile(root_ / "src/update.txt", DescriptionText("windows-x64"));
  ASSERT_EQ(Run({(root_ / "src/update.txt").string(), "--programs", Programs("windows-x64").string(), "--out",
                 (root_ / "out").string()}),
            0)
      << err_;
  const fs::path folder = root_ / "out/fw_pkg";
  // A device name stays reserved on Windows even with an extension, so CON.bat is refused like
  // CON. The second file needs a file system that tells d1.TXT from D1.txt; otherwise it would
  // replace the existing text.
  WriteFile(folder / "_tmp_/CON.bat", "x");
  WriteFile(folder / "_tmp_/d1.TXT", "x");
  EXPECT_EQ(Run({"--check", folder.string()}), 1);
  EXPECT_THAT(out_, HasSubstr("_tmp_/CON.bat: uses the name of the Windows device CON"));
  EXPECT_THAT(out_, HasSubstr("_tmp_/d1.TXT: differs from \"_tmp_/D1.txt\" only in letter case"));

  std::string error;
  // Loading the folder still yields a tree with the refused names in it. That tree is packed under
  // fw_pkg, so the archive holds the same files and must draw the same two messages.
  const auto loaded = package::LoadPackage({files_, folders_, archives_}, folder, error);
  const fs::path archive = root_ / "out/named.zip";
  archives_.Write(archive, package::ArchiveFormat::Zip, package::ArchiveEntries(loaded.tree, "fw_pkg"));
  EXPECT_EQ(Run({"--check", archive.string()}), 1);
  EXPECT_THAT(out_, HasSubstr("_tmp_/CON.bat: uses the name of the Windows device CON"));
  EXPECT_THAT(out_, HasSubstr("_tmp_/d1.TXT: differs from \"_tmp_/D1.txt\" only in letter case"));
}

// A Linux package without the HID library works only when the installed
// launcher puts its own in: plain --check refuses it and names the option,
// --check --installed-library passes it and says what goes in. A Windows
// package gets no library from anywhere, so the option changes nothing there.
TEST_F(PackageCommand, InstalledLibraryStandsInOnlyForLinuxPackages) {
  struct Case {
    const char* target;
    const char* library;
    bool with_option;
    int code;
    const char* says;
  };
  const Case cases[] = {
      {"linux", "_tmp_/libHIDcontrol.so", false, 1,
       "missing: box_update and the loaders need this HID library"},
      {"linux", "_tmp_/libHIDcontrol.so", true, 0,
       "_tmp_/libHIDcontrol.so: not in the package: the installed HID library goes in its place"},
      {"windows-x64", "_tmp_/HIDcontrol.dll", true, 1, "_tmp_/HIDcontrol.dll: missing"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.target) + (c.with_option ? " with" : " without") + " the option");
    package::PackageTree tree = Build(c.target);
    // Erasing exactly one entry proves that the library was in the tree under this name; with a
    // wrong name the case would test a complete package.
    ASSERT_EQ(tree.erase(c.library), 1u);
    // The sums are made again after the erase. Otherwise the library would also be listed but
    // absent, and the count of "1 problem" expected below might not hold.
    tree["SHA256SUMS"].bytes = package::ManifestText(tree);
    // Linux comes up twice, so the suffix keeps the two apart: no-library-linux and
    // no-library-linux-opt.
    const fs::path where = root_ / (std::string("no-library-") + c.target + (c.with_option ? "-opt" : ""));
    const fs::path folder = where / "pkg", archive = where / "pkg.tar.gz";
    package::Ports ports{files_, folders_, archives_};
    package::WriteFolder(ports, folder, tree);
    archives_.Write(archive, package::ArchiveFormat::TarGz, package::ArchiveEntries(tree, "pkg"));
    for (const fs::path& package : {folder, archive}) {
      std::vector<std::string> args = {"--check", package.string()};
      // Inserted at position 1, the option stands between --check and the package path. The run on
      // the whole package below puts it after the path, so both orders are covered.
      if (c.with_option) args.insert(args.begin() + 1, "--installed-library");
      EXPECT_EQ(Run(args), c.code) << out_;
      EXPECT_THAT(out_, HasSubstr(c.says));
      EXPECT_THAT(out_, HasSubstr(c.code == 0 ? "the package is clean" : "1 problem"));
    }
  }
  // With the library there, the option changes nothing and adds no note.
  WriteFile(root_ / "src/update.txt", DescriptionText("linux"));
  ASSERT_EQ(Run({(root_ / "src/update.txt").string(), "--out", (root_ / "whole").string()}), 0) << err_;
  EXPECT_EQ(Run({"--check", (root_ / "whole/fw_pkg").string(), "--installed-library"}), 0) << out_;
  EXPECT_THAT(out_, ::testing::Not(HasSubstr("installed HID library")));
  // The option does not count as the package path, so this is a usage error, just as an unknown
  // option is.
  EXPECT_EQ(Run({"--check", "--installed-library"}), 2);
  EXPECT_EQ(Run({"--check", "--no-such-option", (root_ / "whole/fw_pkg").string()}), 2);
}

}  // namespace
