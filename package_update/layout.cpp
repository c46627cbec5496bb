/*
 * Gathers what a package holds into an in-memory tree of paths, bytes and executable flags, or
 * into a list of reasons why it cannot be built. Run first reads the programs, library, images and
 * texts, noting a failure and carrying on. Only when all of them succeeded does it add the scripts
 * and the manifest and put the tree through CheckPackage. Files are read through the FileSystem
 * passed in; nothing is written to disk here.
 */
#include "package_update/layout.h"

#include "package_update/binary_kind.h"
#include "package_update/manifest.h"
#include "package_update/package_check.h"
#include "package_update/update_scripts.h"

namespace package {
namespace {

namespace fs = std::filesystem;

class LayOuter {
 public:
  LayOuter(const LayOutInput& input, const box_update::FileSystem& files)
      : in_(input), d_(input.description), files_(files), names_(NamesFor(IsWindows(d_.target))) {}

  LaidOut Run() {
    // Programs come before the library because on Linux the first ELF file read sets the kind that
    // the others must match.
    Programs();
    Library();
    Images();
    Text(d_.d1, d_.d1_line, kD1);
    Text(d_.d3, d_.d3_line, kD3);
    if (!out_.errors.empty()) return std::move(out_);
    Scripts();
    // The manifest is made from the tree, so it follows the scripts; a file added after this line
    // would be absent from its input.
    out_.tree[kManifest] = {ManifestText(out_.tree), false};
    // A package that would not pass its own check is not built.
    for (const auto& finding : CheckPackage(out_.tree)) {
      out_.errors.push_back("the package would fail its check: " + finding.file + " " + finding.text);
    }
    // out_ is moved away, so Run works once per object.
    return std::move(out_);
  }

 private:
  std::optional<std::string> Read(const fs::path& file, const std::string& where) {
    auto bytes = files_.ReadBytes(file);
    if (!bytes || !files_.IsFile(file))
      out_.errors.push_back(where + ": cannot read \"" + file.string() + "\"");
    return bytes;
  }

  std::string Line(int line) const { return in_.description_name + ", line " + std::to_string(line); }

  // Linux programs match the first one read (box_update): same class and machine.
  std::optional<BinaryKind> Wanted(const BinaryKind& kind) {
    switch (d_.target) {
      case Target::WindowsX86:
        return BinaryKind{BinaryKind::Format::Pe, kPeMachineX86, 32};
      case Target::WindowsX64:
        return BinaryKind{BinaryKind::Format::Pe, kPeMachineX64, 64};
      case Target::Linux:
        break;
    }
    // A file that is not ELF does not set the kind. Until one does, the result is empty and
    // Program asks for a Linux (ELF) file. After a 64-bit box_update, a 32-bit library is refused.
    if (!linux_kind_ && kind.format == BinaryKind::Format::Elf) linux_kind_ = kind;
    return linux_kind_;
  }

  void Program(const fs::path& source, const std::string& path, bool executable, const std::string& where) {
    auto bytes = Read(source, where);
    if (!bytes) return;
    const BinaryKind kind = IdentifyBinary(*bytes);
    const auto wanted = Wanted(kind);
    if (!wanted || kind != *wanted) {
      out_.errors.push_back("\"" + source.string() + "\" is " + Describe(kind) + "; the target " +
                            TargetName(d_.target) + " needs " +
                            (wanted ? Describe(*wanted) : std::string("a Linux (ELF) file")));
      return;
    }
    out_.tree[path] = {std::move(*bytes), executable};
  }

  void Programs() {
    const fs::path& bin = in_.programs_folder;
    Program(bin / names_.box_update, names_.box_update, true, "programs");
    Program(bin / names_.flash_loader, InTmp(names_.flash_loader), true, "programs");
    Program(bin / names_.flash_loader_basic, InTmp(names_.flash_loader_basic), true, "programs");
  }

  void Library() {
    fs::path source;
    if (d_.library == "virtual")
      source = in_.programs_folder / names_.library;
    else if (d_.library == "usb")
      source = in_.programs_folder / "usb" / names_.library;
    else
      source = in_.description_folder / d_.library;
    // Whatever the source file is called, it is stored under the target's own library name.
    Program(source, InTmp(names_.library), false, Line(d_.library_line));
  }

  void Image(const VersionImage& image) {
    const std::string name = PackagedImageName(image.source, image.label);
    const std::string stem = name.substr(0, name.find('.'));
    // ParseDescription checks the label but not the characters of the file name, and this part of
    // it goes into the scripts too. An image called ".bin" has an empty stem and is refused.
    if (!IsPlainName(stem)) {
      out_.errors.push_back(Line(image.line) + ": the image's file name \"" + image.source +
                            "\" must begin with letters, digits, '-', '_' or '+' before its first full stop");
      return;
    }
    // Files in two folders can clash: a/fw.bin and b/fw.bin, both labelled v108, give fw.v108.bin
    // twice, and the second would replace the first.
    if (out_.tree.count(InTmp(name))) {
      out_.errors.push_back(Line(image.line) + ": a second image named \"" + name +
                            "\"; give it another label");
      return;
    }
    auto bytes = Read(in_.description_folder / image.source, Line(image.line));
    if (bytes) out_.tree[InTmp(name)] = {std::move(*bytes), false};
  }

  void Images() {
    Image(d_.current);
    if (d_.previous) Image(*d_.previous);
    if (d_.earlier) Image(*d_.earlier);
    if (d_.second) {
      auto bytes = Read(in_.description_folder / *d_.second, Line(d_.second_line));
      // Stored under a fixed name, so it needs no label and no check of its stem.
      if (bytes) out_.tree[InTmp(kSecondImage)] = {std::move(*bytes), false};
    }
  }

  void Text(const std::string& source, int line, const char* name) {
    auto bytes = Read(in_.description_folder / source, Line(line));
    if (bytes) out_.tree[InTmp(name)] = {std::move(*bytes), false};
  }

  void Scripts() {
    // The lists are indexed alike: v = 1 takes d_.previous and version "-1". The null at index 0
    // is never dereferenced, because both uses test v first.
    const std::optional<VersionImage>* versions[] = {nullptr, &d_.previous, &d_.earlier};
    const char* version_names[] = {"0", "-1", "-2"};
    for (int v = 0; v < 3; ++v) {
      if (v > 0 && !*versions[v]) continue;
      const VersionImage& image = v == 0 ? d_.current : **versions[v];
      for (const char* script : kScriptNames) {
        ScriptPlan plan;
        plan.name = std::string(kVersionPrefixes[v]) + script;
        plan.image = PackagedImageName(image.source, image.label);
        plan.version = version_names[v];
        plan.windows = IsWindows(d_.target);
        plan.loader = d_.loader;
        // True for the current version's scripts only, while has_second_image is the same for all
        // versions.
        plan.second_transfer = v == 0;
        plan.has_second_image = d_.second.has_value();
        out_.tree[InTmp(plan.name)] = {ScriptText(plan), !plan.windows};
      }
    }
  }

  // The input and the file system are held by reference and have to outlive this object.
  const LayOutInput& in_;
  const Description& d_;
  const box_update::FileSystem& files_;
  ProgramNames names_;
  std::optional<BinaryKind> linux_kind_;
  LaidOut out_;
};

}  // namespace

std::string PackagedImageName(const std::string& source, const std::string& label) {
  const std::string file = fs::path(source).filename().string();
  // "images/box_fw.old.bin" with the label "v107" becomes "box_fw.v107.bin". Without a full stop
  // find gives npos, and the whole file name is kept.
  return file.substr(0, file.find('.')) + "." + label + ".bin";
}

LaidOut LayOut(const LayOutInput& input, const box_update::FileSystem& files) {
  return LayOuter(input, files).Run();
}

}  // namespace package
