// package_update's readers of outside bytes: the description, the headers of
// programs and libraries, the export tables of libraries, archive entry
// names and the names Windows cannot hold, the SHA256SUMS reader, the
// certificate table of a Windows program and osslsigncode's verdict on it,
// and the
// check of a package whose script, instructions, library or manifest are the
// input.
#include <cstdint>
#include <string>

#include "checksums/sha256sums.h"
#include "package_update/binary_kind.h"
#include "package_update/code_signature.h"
#include "package_update/description.h"
#include "package_update/exports.h"
#include "package_update/manifest.h"
#include "package_update/package_check.h"
#include "package_update/package_io.h"
#include "package_update/update_scripts.h"
#include "package_update/windows_names.h"
#include "tests/fakes/library_images.h"
#include "tests/fakes/work_folder.h"

namespace {

using fuzz::Check;

std::string Elf() {
  // 64 bytes is the size of a 64-bit ELF header, so this is a header with no sections or segments
  // behind it.
  std::string bytes(64, '\0');
  // The literal is split because a hex escape takes every hex digit after it: in one piece, the E
  // of ELF would join the 7F.
  bytes.replace(0, 4,
                "\x7F"
                "ELF");
  // Class 2 is 64-bit, data encoding 1 is little-endian, and machine 62 at offset 18 is x86-64.
  bytes[4] = 2;
  bytes[5] = 1;
  bytes[18] = 62;
  return bytes;
}

// A sound Linux package; the input then replaces one of its files.
package::PackageTree SoundPackage() {
  package::PackageTree tree;
  tree["box_update"] = {Elf(), true};
  tree["_tmp_/flash_loader"] = {Elf(), true};
  tree["_tmp_/flash_loader_basic"] = {Elf(), true};
  tree["_tmp_/libHIDcontrol.so"] = {testing_support::ElfLibrary(64, testing_support::HidFunctions()), false};
  tree["_tmp_/fw.v108.bin"] = {"image", false};
  tree["_tmp_/D1.txt"] = {"{\\rtf1 Connect the box.\\par}", false};
  tree["_tmp_/D3.txt"] = {"1\r\n2\r\n3\r\n4\r\n5\r\n", false};
  for (const char* name : package::kScriptNames) {
    package::ScriptPlan plan;
    plan.name = name;
    plan.image = "fw.v108.bin";
    plan.version = "0";
    plan.second_transfer = true;
    tree[package::InTmp(name)] = {package::ScriptText(plan), true};
  }
  // The manifest comes last because its text is made from the tree; a file added after it would
  // not be listed.
  tree[package::kManifest] = {package::ManifestText(tree), false};
  return tree;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string input(reinterpret_cast<const char*>(data), size);

  const auto parsed = package::ParseDescription(input, "d.txt");
  // The equality works both ways: no description may come with errors, and none may be missing
  // without one.
  Check(parsed.description.has_value() == parsed.errors.empty(), "a description with errors was kept");
  for (const auto& error : parsed.errors) Check(error.rfind("d.txt", 0) == 0, "an error names no file");

  const auto kind = package::IdentifyBinary(input);
  Check(kind.bits == 0 || kind.bits == 32 || kind.bits == 64, "a width other than 32 or 64");
  Check(!package::Describe(kind).empty(), "a kind without words");

  if (!package::EntryNameProblem(input)) {
    Check(!input.empty() && input[0] != '/' && input[0] != '\\', "an absolute entry taken");
    std::string part;
    // The added slash closes the last component, so that "a/.." is compared as "a" and then "..";
    // without it the final ".." would never be looked at. Both slashes separate, since Windows
    // takes either.
    for (const char c : input + "/") {
      if (c != '/' && c != '\\') {
        part += c;
        continue;
      }
      Check(part != "..", "an entry that climbs out taken");
      part.clear();
    }
  }

  if (package::HasCertificateTable(input))
    Check(package::IdentifyBinary(input).format == package::BinaryKind::Format::Pe,
          "a signed file that is no PE");
  for (const bool chain_checked : {false, true}) {
    using Verdict = package::CodeSignatureCheck::Verdict;
    // The exit code is fixed at 1 while the input is the tool's output, so no wording in that
    // output may turn a failure into trust.
    const auto check =
        package::ReadVerifyOutcome({package::ToolOutcome::Ended::Exited, 1, input, {}}, chain_checked);
    Check(check.verdict != Verdict::Trusted, "a failed verify taken as trusted");
    Check(chain_checked || check.verdict != Verdict::Untrusted, "a chain judged without an authority");
  }

  if (const auto exported = package::ExportedFunctions(input)) {
    for (const auto& name : *exported) Check(name.size() < size, "an exported name longer than the file");
  }

  if (!package::WindowsNameProblem(input)) {
    // The backslash is in the refused set but the forward slash is not, so a path with forward
    // slashes may still pass.
    for (const char c : input)
      Check(std::string("<>:\"|?*\\").find(c) == std::string::npos, "a name Windows refuses taken");
  }

  // The manifest reader over the input, the files all of one content.
  const auto read = [](const std::string& path) -> std::optional<std::string> {
    // Names whose length is a multiple of three, the empty one included, count as unreadable; any
    // other file holds its own name. The answer depends on the path alone, so both passes below
    // see the same files: "abc" is missing, "a.txt" reads as "a.txt".
    if (path.size() % 3 == 0) return std::nullopt;
    return path;
  };
  const auto all = checksums::CheckSums(input, read, checksums::Stop::Never);
  const auto first = checksums::CheckSums(input, read, checksums::Stop::AtFirst);
  // Both results must be empty or filled together, which is also what lets the next check use
  // all[0].
  Check(first.size() <= 1 && first.empty() == all.empty(), "stopping at the first issue lost or added one");
  if (!first.empty()) Check(first[0] == all[0], "the first issue differs");
  // The order is strict, so one manifest line can yield no more than one issue.
  for (std::size_t i = 1; i < all.size(); ++i)
    Check(all[i - 1].line < all[i].line, "issues out of line order");

  // Built and checked once per process; each input changes a copy, so this tree stays the baseline
  // for the last check.
  static const package::PackageTree sound = SoundPackage();
  static const bool sound_is_clean = package::CheckPackage(sound).empty();
  Check(sound_is_clean, "the sound package has findings");
  const char* targets[] = {"_tmp_/_load_2_tmp.bat", "_tmp_/D1.txt", "_tmp_/D3.txt", "_tmp_/libHIDcontrol.so",
                           package::kManifest};
  // The input's length picks the file to replace, so no byte is spent on the choice: 12 bytes give
  // 12 % 5 = 2, which is D3.txt.
  const std::string target = targets[size % 5];
  package::PackageTree tree = sound;
  tree[target].bytes = input;
  // The manifest is made anew for the changed file, so that findings come from its content and not
  // merely from an outdated checksum. When the manifest is itself the target it must stay as the
  // input has it.
  if (target != package::kManifest) tree[package::kManifest].bytes = package::ManifestText(tree);
  const auto findings = package::CheckPackage(tree);
  for (const auto& finding : findings)
    Check(!finding.file.empty() && !finding.text.empty(), "an empty finding");
  // Input equal to the original bytes leaves the tree as sound as before, so a finding here would
  // come from the check and not from the content.
  if (input == sound.at(target).bytes) Check(findings.empty(), "an unchanged package has findings");
  return 0;
}
