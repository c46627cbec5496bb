/*
 * Builds package trees for the Linux and Windows targets and holds them against CheckPackage,
 * which lists what box_update would stumble over. Untouched packages must give no findings; after
 * that a table of changes, each applied to a fresh tree, must give exactly the findings it lists.
 * The manifest is rewritten after a change unless a row says otherwise, so that a sum mismatch
 * does not join the problem under test. The last test works one step earlier, on LayOut, and
 * expects faulty sources to be refused with an error.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <functional>

#include "contracts/script_label.h"
#include "package_update/binary_kind.h"
#include "package_update/manifest.h"
#include "package_update/package_check.h"
#include "tests/fakes/library_images.h"
#include "tests/package_update/package_fixture.h"
#include "util/text_lines.h"

namespace {

using package_test::DescriptionText;

using package::Finding;
using package::PackageTree;
using package_test::ElfFile;
using package_test::PeFile;
using ::testing::AllOf;
using ::testing::Field;
using ::testing::HasSubstr;
using ::testing::Matcher;

class PackageCheck : public package_test::PackageFixture {};

const char* const kOlderAndSecond =
    "previous_image = images/box_fw_old.bin\nprevious_label = v107\n"
    "earlier_image = images/older.bin\nearlier_label = rc-3\n"
    "second_image = images/companion.bin\n";

// What box_update will meet, for every target and loader: the scripts under
// their names, each second line giving the version's label, the line ends of
// the platform, and a pause between two loader runs.
TEST_F(PackageCheck, BuiltPackagesPassAndHoldWhatBoxUpdateReads) {
  // Three targets, two loaders and two extras make twelve packages. An ASSERT that fails ends the
  // whole test, so the trace has to say which combination it was.
  for (const char* target : {"linux", "windows-x64", "windows-x86"}) {
    for (const char* loader : {"flash_loader", "flash_loader_basic"}) {
      for (const std::string extra : {"", kOlderAndSecond}) {
        SCOPED_TRACE(std::string(target) + " " + loader + (extra.empty() ? "" : " with older versions"));
        const PackageTree tree = Build(target, loader, extra);
        EXPECT_THAT(package::CheckPackage(tree), ::testing::IsEmpty());
        const bool windows = std::string(target) != "linux";
        // The prefix is put before the script name: "1" and _load_3_tmp.bat give
        // _tmp_/1_load_3_tmp.bat, a script of the previous version, v107. The current version has
        // no prefix.
        const struct {
          const char* prefix;
          const char* label;
        } versions[] = {{"", "v108"}, {"1", "v107"}, {"2", "rc-3"}};
        for (const auto& v : versions) {
          for (const char* script : package::kScriptNames) {
            const auto it = tree.find(package::InTmp(std::string(v.prefix) + script));
            // The check goes both ways: scripts of older versions must be there when the
            // description names them and must be absent when it does not. Only the rightly absent
            // ones reach the continue.
            ASSERT_EQ(it != tree.end(), *v.prefix == '\0' || !extra.empty()) << v.prefix << script;
            if (it == tree.end()) continue;
            const std::string& text = it->second.bytes;
            const auto lines = box_update::SplitLines(text);
            EXPECT_EQ(contracts::ScriptLabel(lines.at(1)), v.label);
            // On Windows the first line ends after nine characters; on Linux the script has to
            // begin with the shell line at position 0. The counts below then show that a Windows
            // script has as many carriage returns as newlines and a Linux script none.
            EXPECT_EQ(text.find(windows ? "\r\n" : "#!/bin/sh\n"), windows ? 9u : 0u);
            EXPECT_EQ(std::count(text.begin(), text.end(), '\r'),
                      windows ? std::count(text.begin(), text.end(), '\n') : 0);
            // Between two loader runs the script waits for the box to restart.
            std::vector<std::size_t> runs, pauses;
            for (std::size_t i = 0; i < lines.size(); ++i) {
              // Linux starts the loader as ./name, so the name is found at 2, on Windows at 0. A
              // line that mentions the loader further in is not counted as a run.
              if (lines[i].find(loader) == (windows ? 0u : 2u)) runs.push_back(i);
              if (lines[i].rfind(windows ? "timeout /t 2" : "sleep 2", 0) == 0) pauses.push_back(i);
            }
            ASSERT_FALSE(runs.empty());
            ASSERT_EQ(pauses.size(), runs.size() - 1);
            for (std::size_t p = 0; p < pauses.size(); ++p) {
              EXPECT_GT(pauses[p], runs[p]);
              EXPECT_LT(pauses[p], runs[p + 1]);
            }
          }
        }
        if (!extra.empty()) {
          EXPECT_EQ(tree.at("_tmp_/v_107_5_enc.bin").bytes, std::string(3000, 'C'));
          EXPECT_EQ(tree.at("_tmp_/older.rc-3.bin").bytes, std::string(4000, 'E'));
          EXPECT_NE(tree.at("_tmp_/_load_2_tmp.bat").bytes.find("v_107_5_enc.bin"), std::string::npos);
        }
      }
    }
  }
}

struct Expect {
  std::string file;
  std::string text;
};

// Each problem a package can have, found and named with its file.
TEST_F(PackageCheck, EveryProblemIsNamedWithItsFile) {
  using Change = std::function<void(PackageTree&)>;
  // Both flags default to true, so a row may leave them out. A row sets resum to false when the
  // manifest itself is at fault or must not follow the change, and older to false when scripts of
  // older versions would add findings of their own, as with the missing loader, which they run
  // too.
  struct Case {
    const char* problem;
    const char* target;
    Change change;
    std::vector<Expect> expect;
    bool resum = true;  // the manifest follows the change
    bool older = true;  // with older versions and the second image
  };
  // Subscripting creates the entry if it is not there, so the same helper changes a file or adds
  // one such as _tmp_/extra.bin. The returned function runs after this helper has ended, so it has
  // to hold copies of path and bytes, not references.
  const auto set = [](const std::string& path, std::string bytes) {
    return [=](PackageTree& t) { t[path].bytes = bytes; };
  };
  const auto erase = [](const std::string& path) { return [=](PackageTree& t) { t.erase(path); }; };
  // at throws when the old name is not in the tree, so a row that no longer fits the built package
  // fails loudly. The entry is copied whole, with its executable flag.
  const auto rename = [](const std::string& from, const std::string& to) {
    return [=](PackageTree& t) {
      t[to] = t.at(from);
      t.erase(from);
    };
  };
  const auto second_line = [](const std::string& path, const std::string& line) {
    return [=](PackageTree& t) {
      auto& text = t.at(path).bytes;
      // After the first line #!/bin/sh the newline is at 9, so the second line starts at 10. Its
      // own newline is left out of the replaced length and stays. A carriage return before it
      // would be replaced too; the rows that use this helper are Linux ones, which have none.
      const auto start = text.find('\n') + 1;
      text.replace(start, text.find('\n', start) - start, line);
    };
  };
  const std::string main = "_tmp_/_load_2_tmp.bat";
  // The label is what stands between the first full stop of the quoted name and the next:
  // box_fw.v108.bin gives v108, box_fw.v1.2.bin only v1, and box_fw.v.bin a v that is too short. A
  // name beginning with two full stops has nothing between them, hence the missing label beside
  // the finding about the path. A row with an empty list must give no finding, such as the script
  // name in another letter case, which a Windows package accepts and a Linux package does not.
  const Case cases[] = {
      {"main script missing", "linux", erase(main), {{main, "missing: box_update reads its label"}}},
      {"a script of an offered version missing",
       "linux",
       erase("_tmp_/1_load_3_tmp.bat"),
       {{"_tmp_/1_load_3_tmp.bat", "missing: box_update starts it for a box"}}},
      {"script misnamed",
       "linux",
       rename("_tmp_/_load_3_tmp.bat", "_tmp_/_load_3_tmp.sh"),
       {{"_tmp_/_load_3_tmp.bat", "missing"}, {"_tmp_/_load_3_tmp.sh", "is no name box_update looks for"}}},
      {"script name in the wrong case on Linux",
       "linux",
       rename("_tmp_/_load_3_tmp.bat", "_tmp_/_Load_3_tmp.bat"),
       {{"_tmp_/_load_3_tmp.bat", "missing"}, {"_tmp_/_Load_3_tmp.bat", "is no name box_update looks for"}}},
      {"script name in another case on Windows",
       "windows-x64",
       rename("_tmp_/_load_3_tmp.bat", "_tmp_/_LOAD_3_TMP.BAT"),
       {}},
      {"a script of a version that is none",
       "linux",
       rename("_tmp_/1_load_3_tmp.bat", "_tmp_/3_load_3_tmp.bat"),
       {{"_tmp_/1_load_3_tmp.bat", "missing"},
        {"_tmp_/3_load_3_tmp.bat", "is no name box_update looks for"}}},
      {"script of one line",
       "linux",
       set(main, "./flash_loader E,1,0,0 \"box_fw.v108.bin\"\n"),
       {{main, "has no second line"}}},
      {"second line without quotes",
       "linux",
       second_line(main, "IMAGE=box_fw.v108.bin"),
       {{main, "its second line gives no version label"}}},
      {"label of one character",
       "linux",
       second_line(main, "IMAGE=\"box_fw.v.bin\""),
       {{main, "gives no version label"}, {main, "names the image \"box_fw.v.bin\", which is not in _tmp_"}}},
      {"label cut at a full stop",
       "linux",
       [&](PackageTree& t) {
         // The image is added under the new name as well; without it the finding about a file that
         // is not in _tmp_ would join the one about the label.
         second_line(main, "IMAGE=\"box_fw.v1.2.bin\"")(t);
         t["_tmp_/box_fw.v1.2.bin"].bytes = "x";
       },
       {{main, "names \"box_fw.v1.2.bin\", of which the window shows only \"v1\""}}},
      {"image missing",
       "linux",
       erase("_tmp_/box_fw.v108.bin"),
       {{"_tmp_/_load_2_tmp.bat", "names the image \"box_fw.v108.bin\", which is not in _tmp_"},
        {"_tmp_/_load_2-2_tmp.bat", "which is not in _tmp_"},
        {"_tmp_/_load_3_tmp.bat", "which is not in _tmp_"}}},
      {"second image missing",
       "linux",
       erase("_tmp_/v_107_5_enc.bin"),
       {{"_tmp_/_load_2_tmp.bat", "names the image \"v_107_5_enc.bin\", which is not in _tmp_"},
        {"_tmp_/_load_2-2_tmp.bat", "v_107_5_enc.bin"},
        {"_tmp_/_load_3_tmp.bat", "v_107_5_enc.bin"}}},
      {"image outside _tmp_",
       "linux",
       second_line(main, "IMAGE=\"..\\box_fw.v108.bin\""),
       {{main, "gives no version label"}, {main, "names the image \"..\\box_fw.v108.bin\" outside _tmp_"}}},
      {"D1.txt missing",
       "linux",
       erase("_tmp_/D1.txt"),
       {{"_tmp_/D1.txt", "missing: box_update shows it at the start"}}},
      {"D3.txt missing",
       "linux",
       erase("_tmp_/D3.txt"),
       {{"_tmp_/D3.txt", "missing: box_update shows it after DONE"}}},
      {"D1.txt cut short",
       "linux",
       set("_tmp_/D1.txt", "{\\rtf1\\ansi Connect {\\b the box"),
       {{"_tmp_/D1.txt", "is not readable as rich text (RTF): it ends inside an open group"}}},
      {"D3.txt with a stray brace",
       "linux",
       set("_tmp_/D3.txt", "{\\rtf1 a\\par b\\par c\\par d\\par e\\par}}"),
       {{"_tmp_/D3.txt", "a closing brace has no opening one"}}},
      {"D1.txt in a word processor's format",
       "linux",
       set("_tmp_/D1.txt", std::string("PK\3\4\0\0docx", 10)),
       {{"_tmp_/D1.txt", "is neither rich text (RTF) nor plain text"}}},
      {"D1.txt empty", "linux", set("_tmp_/D1.txt", ""), {{"_tmp_/D1.txt", "is empty"}}},
      {"D3.txt too short for the closing message",
       "linux",
       set("_tmp_/D3.txt", "One\r\nTwo\r\nThree\r\n"),
       {{"_tmp_/D3.txt", "has 3 lines; the closing message replaces the first five"}}},
      {"plain-text instructions are fine", "linux", set("_tmp_/D1.txt", "Connect the box.\r\n"), {}},
      {"32-bit library for a 64-bit box_update",
       "linux",
       set("_tmp_/libHIDcontrol.so", ElfFile(32)),
       {{"_tmp_/libHIDcontrol.so",
         "is a 32-bit Linux (ELF, machine 3) file, but box_update is a 64-bit Linux"},
        {"_tmp_/libHIDcontrol.so", "but _tmp_/flash_loader is"},
        {"_tmp_/libHIDcontrol.so", "but _tmp_/flash_loader_basic is"}}},
      {"Windows library in a Linux package",
       "linux",
       set("_tmp_/libHIDcontrol.so", PeFile(package::kPeMachineX64)),
       {{"_tmp_/libHIDcontrol.so", "is a 64-bit Windows (x64) file, not a Linux library"}}},
      {"x86 DLL for an x64 box_update",
       "windows-x64",
       set("_tmp_/HIDcontrol.dll", PeFile(package::kPeMachineX86)),
       {{"_tmp_/HIDcontrol.dll",
         "is a 32-bit Windows (x86) file, but box_update.exe is a 64-bit Windows (x64) file"},
        {"_tmp_/HIDcontrol.dll", "flash_loader.exe"},
        {"_tmp_/HIDcontrol.dll", "flash_loader_basic.exe"}}},
      {"x64 loader in an x86 package",
       "windows-x86",
       set("_tmp_/flash_loader.exe", PeFile(package::kPeMachineX64)),
       {{"_tmp_/HIDcontrol.dll", "but _tmp_/flash_loader.exe is a 64-bit Windows (x64) file"}}},
      {"a library without two of the functions",
       "linux",
       set("_tmp_/libHIDcontrol.so",
           testing_support::ElfLibrary(64, {"HIDscanForDevices", "HIDreadDeviceEx"})),
       {{"_tmp_/libHIDcontrol.so",
         "does not export HIDreadDevice, HIDwriteDevice, which box_update and the loaders"}}},
      {"a 32-bit library of a 32-bit package without any",
       "linux",
       [](PackageTree& t) {
         // The three programs become 32-bit together with the library, so their widths agree and
         // the exports remain the only thing to report.
         for (const char* program : {"box_update", "_tmp_/flash_loader", "_tmp_/flash_loader_basic"}) {
           t[program].bytes = ElfFile(32);
         }
         t["_tmp_/libHIDcontrol.so"].bytes = testing_support::ElfLibrary(32, {});
       },
       {{"_tmp_/libHIDcontrol.so", "does not export HIDscanForDevices, HIDreadDevice, HIDwriteDevice"}}},
      {"a DLL exporting decorated names only",
       "windows-x86",
       set("_tmp_/HIDcontrol.dll",
           testing_support::PeLibrary(package::kPeMachineX86,
                                      {"_HIDscanForDevices@16", "HIDreadDevice", "HIDwriteDevice"})),
       {{"_tmp_/HIDcontrol.dll", "does not export HIDscanForDevices,"}}},
      {"a DLL whose headers end after the machine field",
       "windows-x64",
       set("_tmp_/HIDcontrol.dll", PeFile(package::kPeMachineX64)),
       {{"_tmp_/HIDcontrol.dll", "has a table of exported functions that cannot be read"}}},
      {"a library cut short",
       "linux",
       set("_tmp_/libHIDcontrol.so",
           testing_support::ElfLibrary(64, testing_support::HidFunctions()).substr(0, 200)),
       {{"_tmp_/libHIDcontrol.so",
         "cannot be read (damaged or cut short): HIDscanForDevices, HIDreadDevice"}}},
      {"library missing", "linux", erase("_tmp_/libHIDcontrol.so"), {{"_tmp_/libHIDcontrol.so", "missing"}}},
      {"box_update missing", "linux", erase("box_update"), {{"box_update", "missing"}}},
      {"loader missing",
       "linux",
       erase("_tmp_/flash_loader"),
       {{"_tmp_/_load_2_tmp.bat", "runs flash_loader, which is not in _tmp_"},
        {"_tmp_/_load_2-2_tmp.bat", "runs flash_loader"},
        {"_tmp_/_load_3_tmp.bat", "runs flash_loader"}},
       true,
       false},
      {"loader not executable",
       "linux",
       [](PackageTree& t) { t["_tmp_/flash_loader"].executable = false; },
       {{"_tmp_/flash_loader", "is not executable"}}},
      {"Linux script with CR LF",
       "linux",
       [&](PackageTree& t) {
         auto& text = t.at(main).bytes;
         // After the insertion the newline has moved to at + 1, so the search goes on from at + 2;
         // starting earlier would find the same newline for ever. With newlines at 1 and 3, the
         // first moves to 2 and the search resumes at 3, finding the second at 4.
         for (auto at = text.find('\n'); at != std::string::npos; at = text.find('\n', at + 2))
           text.insert(at, "\r");
       },
       {{main, "has CR LF line ends"}}},
      {"Windows script with LF alone",
       "windows-x86",
       [&](PackageTree& t) {
         auto& text = t.at(main).bytes;
         text.erase(std::remove(text.begin(), text.end(), '\r'), text.end());
       },
       {{main, "has lines ended by LF alone"}}},
      {"image changed after packing",
       "linux",
       set("_tmp_/box_fw.v108.bin", std::string(6000, 'X')),
       {{"_tmp_/box_fw.v108.bin", "does not match its SHA-256 sum in SHA256SUMS"}},
       false},
      {"file added after packing",
       "linux",
       set("_tmp_/extra.bin", "x"),
       {{"_tmp_/extra.bin", "is not listed in SHA256SUMS"}},
       false},
      {"manifest line damaged",
       "linux",
       [](PackageTree& t) { t["SHA256SUMS"].bytes.insert(0, "not a sum\n"); },
       {{"SHA256SUMS", "line 1 is no \"SHA256  file\" line"}},
       false},
      {"manifest missing", "linux", erase("SHA256SUMS"), {{"SHA256SUMS", "missing"}}, false},
      {"a file listed twice, the first time with a wrong sum",
       "linux",
       [](PackageTree& t) {
         const std::string image = "_tmp_/box_fw.v108.bin";
         t["SHA256SUMS"].bytes.insert(0, std::string(64, '0') + "  " + image + "\n");
       },
       {{"_tmp_/box_fw.v108.bin", "does not match its SHA-256 sum"},
        {"_tmp_/box_fw.v108.bin", "is listed twice in SHA256SUMS"}},
       false},
      {"a file listed twice with its right sum",
       "linux",
       [](PackageTree& t) {
         const auto& sums = t["SHA256SUMS"].bytes;
         // The match begins right after the 64 digits, so going back 64 gives the start of the
         // line. The two blanks in the search text keep it from matching the tail of a longer
         // path. The copy is appended at the end, newline included, and has the right sum, which
         // leaves the double listing as the one finding.
         const auto line = sums.find("  _tmp_/D1.txt\n") - 64;
         t["SHA256SUMS"].bytes += sums.substr(line, sums.find('\n', line) + 1 - line);
       },
       {{"_tmp_/D1.txt", "is listed twice in SHA256SUMS"}},
       false},
      // Names Windows cannot hold, or that collide there, in a Windows package;
      // the same names are fine on Linux.
      {"Windows device names",
       "windows-x64",
       [](PackageTree& t) {
         // A device name counts whatever its letter case and ending, and even with a blank before
         // the full stop: "Nul .txt" is NUL, com9.tar.gz is COM9.
         for (const char* name :
              {"_tmp_/CON.bat", "_tmp_/aux.txt", "_tmp_/LPT1", "_tmp_/com9.tar.gz", "_tmp_/Nul .txt"}) {
           t[name].bytes = "x";
         }
       },
       {{"_tmp_/CON.bat", "uses the name of the Windows device CON"},
        {"_tmp_/aux.txt", "the Windows device AUX"},
        {"_tmp_/LPT1", "the Windows device LPT1"},
        {"_tmp_/com9.tar.gz", "the Windows device COM9"},
        {"_tmp_/Nul .txt", "the Windows device NUL"}}},
      {"characters Windows refuses and names it cuts",
       "windows-x86",
       [](PackageTree& t) {
         for (const char* name :
              {"_tmp_/what?.txt", "_tmp_/a:b.txt", "_tmp_/notes.txt.", "_tmp_/end ", "_tmp_/tab\t.txt",
               "_tmp_/x<y>|z*\"", "docs/a\\b.txt", "_tmp_/LPT1.d/x.txt"}) {
           t[name].bytes = "x";
         }
       },
       {{"_tmp_/what?.txt", "holds the character '?'"},
        {"_tmp_/a:b.txt", "holds the character ':'"},
        {"_tmp_/notes.txt.", "ends with a full stop, which Windows drops"},
        {"_tmp_/end ", "ends with a blank"},
        {"_tmp_/tab\t.txt", "holds a control character"},
        {"_tmp_/x<y>|z*\"", "holds the character '<'"},
        {"docs/a\\b.txt", "holds the character '\\'"},
        {"_tmp_/LPT1.d/x.txt", "its folder \"LPT1.d\" uses the name of the Windows device LPT1"}}},
      {"two names that differ only in letter case",
       "windows-x64",
       [](PackageTree& t) { t["_tmp_/d1.TXT"].bytes = "other"; },
       {{"_tmp_/d1.TXT", "differs from \"_tmp_/D1.txt\" only in letter case"}}},
      {"the same names in a Linux package",
       "linux",
       [](PackageTree& t) {
         for (const char* name : {"_tmp_/CON.bat", "_tmp_/what?.txt", "_tmp_/notes.txt.", "_tmp_/d1.TXT"}) {
           t[name].bytes = "x";
         }
       },
       {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.problem);
    PackageTree tree = Build(c.target, "flash_loader", c.older ? kOlderAndSecond : "");
    c.change(tree);
    // Runs after the change, so the sums follow it. Subscripting would create SHA256SUMS where a
    // row has removed it, so count asks first.
    if (c.resum && tree.count("SHA256SUMS")) tree["SHA256SUMS"].bytes = package::ManifestText(tree);
    std::vector<Matcher<Finding>> wanted;
    for (const auto& e : c.expect) {
      wanted.push_back(AllOf(Field(&Finding::file, e.file), Field(&Finding::text, HasSubstr(e.text))));
    }
    // Findings and expectations must pair off one to one, in any order. A finding too many fails
    // like one too few, which is why the rows also list what follows from a fault: a missing image
    // is named once for each script that uses it.
    EXPECT_THAT(package::CheckPackage(tree), ::testing::UnorderedElementsAreArray(wanted));
  }
}

// A description whose files do not fit its target, or are not there, builds nothing.
TEST_F(PackageCheck, LayOutRefusesMissingFilesAndProgramsOfAnotherKind) {
  struct Case {
    const char* fault;
    std::function<void()> change;
    const char* message;
    std::string extra = "";
  };
  namespace fs = std::filesystem;
  // In the last row the same source with the same label gives box_fw.v108.bin twice, which LayOut
  // refuses, since a package can hold one file under a name.
  const Case cases[] = {
      {"image missing", [&] { fs::remove(root_ / "src/images/box_fw.bin"); },
       "update.txt, line 6: cannot read"},
      {"32-bit programs for x64",
       [&] {
         testing_support::WriteFile(Programs("windows-x64") / "box_update.exe",
                                    PeFile(package::kPeMachineX86));
       },
       "is a 32-bit Windows (x86) file; the target windows-x64 needs a 64-bit Windows (x64) file"},
      {"D3.txt too short", [&] { testing_support::WriteFile(root_ / "src/texts/D3.rtf", "one line"); },
       "the package would fail its check: _tmp_/D3.txt has 1 lines"},
      {"image name that no script can quote",
       [&] { testing_support::WriteFile(root_ / "src/images/my fw.bin", "x"); },
       "update.txt, line 10: the image's file name \"images/my fw.bin\" must begin with letters",
       "previous_image = images/my fw.bin\nprevious_label = v107\n"},
      {"two versions under one name", [] {}, "line 10: a second image named \"box_fw.v108.bin\"",
       "previous_image = images/box_fw.bin\nprevious_label = v108\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.fault);
    // The changes remove or overwrite source files on disk, so the sources are staged anew for
    // each row.
    Stage();
    c.change();
    const auto parsed =
        package::ParseDescription(DescriptionText("windows-x64", "flash_loader", c.extra), "update.txt");
    // The description is dereferenced directly, so the extra lines of a row must parse; the faults
    // here are ones that show only once the files are read or given their names in the package.
    const auto laid =
        package::LayOut({*parsed.description, "update.txt", root_ / "src", Programs("windows-x64")}, files_);
    ASSERT_FALSE(laid.errors.empty());
    EXPECT_THAT(laid.errors[0], HasSubstr(c.message));
  }
}

}  // namespace
