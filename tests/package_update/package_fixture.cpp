/*
 * Fills a temporary folder with programs, libraries, images and texts for three targets, then
 * drives the package code over it in two ways. Build parses a description and lays the package out
 * as a tree in memory, turning errors into test failures. Run hands a command line to RunCommand
 * and keeps its exit code, output and errors. The constructor stages the folder, so a test can
 * start with either.
 */
#include "tests/package_update/package_fixture.h"

#include <sstream>

#include "package_update/binary_kind.h"
#include "package_update/command.h"
#include "tests/fakes/library_images.h"

namespace package_test {
namespace fs = std::filesystem;
using testing_support::ElfLibrary;
using testing_support::HidFunctions;
using testing_support::PeLibrary;
using testing_support::WriteFile;

std::string PeFile(std::uint16_t machine) {
  std::string bytes(0x200, '\0');
  bytes[0] = 'M';
  bytes[1] = 'Z';
  bytes[0x3C] = 0x40;
  // The length 4 keeps the two NUL bytes of the signature. It sits at 0x40, where the offset
  // stored at 0x3C points, and the machine follows low byte first: 0x8664 gives 0x64, then 0x86.
  bytes.replace(0x40, 4, std::string("PE\0\0", 4));
  bytes[0x44] = static_cast<char>(machine & 0xFF);
  bytes[0x45] = static_cast<char>(machine >> 8);
  return bytes;
}

std::string ElfFile(int bits) {
  std::string bytes(0x200, '\0');
  // The literal is in two pieces because a hex escape takes every hex digit after it, and the E of
  // ELF is one.
  bytes.replace(0, 4,
                "\x7F"
                "ELF");
  bytes[4] = static_cast<char>(bits == 64 ? 2 : 1);
  bytes[5] = 1;
  bytes[18] = bits == 64 ? 62 : 3;  // x86-64 or i386
  return bytes;
}

// folder_ is declared before root_, so its path exists when root_ is set.
PackageFixture::PackageFixture() : root_(folder_.path()) { Stage(); }

void PackageFixture::Stage() {
  const struct {
    const char* target;
    std::string program;
    std::string library;
  } targets[] = {
      {"linux", ElfFile(64), ElfLibrary(64, HidFunctions())},
      {"windows-x64", PeFile(package::kPeMachineX64), PeLibrary(package::kPeMachineX64, HidFunctions())},
      {"windows-x86", PeFile(package::kPeMachineX86), PeLibrary(package::kPeMachineX86, HidFunctions())},
  };
  for (const auto& t : targets) {
    const bool windows = std::string(t.target) != "linux";
    const auto names = package::NamesFor(windows);
    const fs::path bin = Programs(t.target);
    fs::create_directories(bin / "usb");
    for (const char* program : {names.box_update, names.flash_loader, names.flash_loader_basic}) {
      WriteFile(bin / program, t.program);
    }
    WriteFile(bin / names.library, t.library);
    WriteFile(bin / "usb" / names.library, t.library);
  }
  fs::create_directories(root_ / "src/images");
  fs::create_directories(root_ / "src/texts");
  WriteFile(root_ / "src/images/box_fw.bin", std::string(6000, 'N'));
  WriteFile(root_ / "src/images/box_fw_old.bin", std::string(5000, 'O'));
  WriteFile(root_ / "src/images/older.bin", std::string(4000, 'E'));
  WriteFile(root_ / "src/images/companion.bin", std::string(3000, 'C'));
  WriteFile(root_ / "src/texts/D1.rtf", "{\\rtf1\\ansi Connect the box.\\par Choose the version.\\par}");
  WriteFile(root_ / "src/texts/D3.rtf",
            "{\\rtf1\\ansi One\\par Two\\par Three\\par Four\\par Five\\par Six\\par}");
}

std::string DescriptionText(const std::string& target, const std::string& loader, const std::string& extra) {
  return "# a test package\n"
         "name = fw_pkg\n"
         "target = " +
         target +
         "\n"
         "loader = " +
         loader +
         "\n"
         "library = virtual\n"
         "image = images/box_fw.bin\n"
         "label = v108\n"
         "d1 = texts/D1.rtf\n"
         "d3 = texts/D3.rtf\n" +
         extra;
}

fs::path PackageFixture::Programs(const std::string& target) const { return root_ / "programs" / target; }

package::PackageTree PackageFixture::Build(const std::string& target, const std::string& loader,
                                           const std::string& extra) {
  const auto parsed = package::ParseDescription(DescriptionText(target, loader, extra), "update.txt");
  // The message is evaluated only on failure, so front() is not called on an empty list.
  EXPECT_TRUE(parsed.errors.empty()) << parsed.errors.front();
  if (!parsed.description) return {};
  const auto laid =
      package::LayOut({*parsed.description, "update.txt", root_ / "src", Programs(target)}, files_);
  for (const auto& error : laid.errors) ADD_FAILURE() << error;
  return laid.tree;
}

// Each call replaces out_ and err_, so a test must look at them before its next Run. A command
// line without --programs relies on the linux folder passed here.
int PackageFixture::Run(const std::vector<std::string>& args) {
  std::ostringstream out, err;
  const int code = package::RunCommand(args, {files_, folders_, archives_}, Programs("linux"), out, err);
  out_ = out.str();
  err_ = err.str();
  return code;
}

}  // namespace package_test
