/*
 * Checks a package held in memory and collects what is wrong with it, along with notes that are
 * not faults. Programs goes first because it decides whether the package is for Windows or Linux,
 * and the lookups, script rules and program names after it rest on that choice. The scripts then
 * decide which images and loaders must be present, and the manifest and signature checks tie the
 * files to their publisher. A fault seldom stops the run: each check adds its finding and the next
 * one goes on, so one pass shows a maker as much as possible.
 */
#include "package_update/package_check.h"

#include <algorithm>
#include <cctype>
#include <map>
#include <optional>
#include <set>

#include "checksums/sha256sums.h"
#include "contracts/script_label.h"
#include "contracts/written_files.h"
#include "package_update/binary_kind.h"
#include "package_update/code_signature.h"
#include "package_update/exports.h"
#include "package_update/instruction_text.h"
#include "package_update/windows_names.h"
#include "signature/signature_file.h"
#include "util/fold_case.h"
#include "util/text_lines.h"

namespace package {
namespace {

// The length is compared first, because the subtraction would wrap round for a text shorter than
// the ending.
bool EndsWith(const std::string& text, const std::string& end) {
  return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

// Made for a single Run: findings pile up in the members, so a second Run would report them twice.
// The tree is held by reference and must outlive the checker.
class Checker {
 public:
  Checker(const PackageTree& tree, const CheckOptions& options) : tree_(tree), options_(options) {}

  CheckReport Run() {
    Programs();
    if (windows_) WindowsNames();
    Scripts();
    Texts();
    Manifest();
    Signature();
    CodeSignatures();
    return {findings_, notes_};
  }

 private:
  void Add(const std::string& file, const std::string& text) { findings_.push_back({file, text}); }

  // Windows finds a file whatever the case of its name; Linux does not.
  const PackageFile* Find(const std::string& path) const {
    // The exact name wins. Only a Windows package goes on to the slower scan, which returns the
    // first entry in tree order that matches without regard to case.
    if (auto it = tree_.find(path); it != tree_.end()) return &it->second;
    if (!windows_) return nullptr;
    for (const auto& [name, file] : tree_) {
      if (box_update::Folded(name) == box_update::Folded(path)) return &file;
    }
    return nullptr;
  }

  // Settles windows_ and names_ for all later checks, then compares the HID library with the
  // programs that load it.
  void Programs() {
    // box_update.exe alone makes it a Windows package. Without it, the DLL decides only if there
    // is no box_update either: a tree with box_update and HIDcontrol.dll counts as Linux. The
    // names are matched exactly here, since Find folds case only once windows_ is known.
    windows_ =
        tree_.count("box_update.exe") || (!tree_.count("box_update") && tree_.count(InTmp("HIDcontrol.dll")));
    names_ = NamesFor(windows_);
    const PackageFile* box = Find(names_.box_update);
    if (!box) Add(names_.box_update, "missing: the package has no box_update beside _tmp_");
    const PackageFile* library = Find(InTmp(names_.library));
    if (!library) MissingLibrary();
    if (box) Executable(names_.box_update, *box);
    // Without a library there is nothing to compare or to read exports from; MissingLibrary has
    // spoken already.
    if (!library) return;
    const BinaryKind library_kind = IdentifyBinary(library->bytes);
    const BinaryKind wanted{windows_ ? BinaryKind::Format::Pe : BinaryKind::Format::Elf};
    // A library for the wrong system is reported once and ends the check; going on would repeat
    // the same fault for each program.
    if (library_kind.format != wanted.format) {
      Add(InTmp(names_.library),
          "is " + Describe(library_kind) + ", not a " + (windows_ ? "Windows" : "Linux") + " library");
      return;
    }
    bool loadable = true;
    for (const std::string& program :
         {std::string(names_.box_update), InTmp(names_.flash_loader), InTmp(names_.flash_loader_basic)}) {
      const PackageFile* file = Find(program);
      // An absent loader is not a fault here. Loaders reports it if a script runs it.
      if (!file) continue;
      const BinaryKind kind = IdentifyBinary(file->bytes);
      // The whole kind is compared, not just the format, so a library of the right format can
      // still fail to suit a program.
      if (kind != library_kind) {
        loadable = false;
        Add(InTmp(names_.library), "is " + Describe(library_kind) + ", but " + program + " is " +
                                       Describe(kind) + ": the program cannot load it");
      }
    }
    // Exports matter only once the library suits the programs present; otherwise the mismatch is
    // the fault to mend first.
    if (loadable) Exports(InTmp(names_.library), library->bytes);
  }

  // A library the programs can load still fails them when a function they
  // bind by name is not among its exports.
  void Exports(const std::string& path, const std::string& bytes) {
    const auto exported = ExportedFunctions(bytes);
    std::string missing;
    for (const char* function : kHidFunctions) {
      // When the table cannot be read, every function counts as missing, so the message below
      // lists them all.
      if (!exported || !exported->count(function))
        missing += (missing.empty() ? "" : ", ") + std::string(function);
    }
    if (!exported) {
      Add(path, "has a table of exported functions that cannot be read (damaged or cut short): " + missing +
                    " cannot be bound");
    } else if (!missing.empty()) {
      Add(path, "does not export " + missing + ", which box_update and the loaders bind by name");
    }
  }

  // Looks at each path by itself, then at the paths together: two names that are fine alone may
  // still fall on one file. A collision is reported at the second name of the pair.
  void WindowsNames() {
    std::vector<std::string> paths;
    for (const auto& [path, file] : tree_) {
      if (auto problem = WindowsNameProblem(path)) Add(path, *problem);
      paths.push_back(path);
    }
    for (const auto& collision : CaseCollisions(paths)) {
      Add(collision.second, "differs from \"" + collision.first +
                                "\" only in letter case: Windows keeps one file for both names");
    }
  }

  // The same gap has three outcomes: a problem on Windows, a note on Linux when the caller says an
  // installed library will be used, and otherwise a problem that explains that option.
  void MissingLibrary() {
    const std::string path = InTmp(names_.library);
    if (windows_) {
      Add(path, "missing: box_update and the loaders need this HID library");
    } else if (options_.installed_library) {
      notes_.push_back({path, "not in the package: the installed HID library goes in its place"});
    } else {
      Add(path,
          "missing: box_update and the loaders need this HID library (the installed box-update "
          "launcher supplies its own to a package without one; --installed-library checks for that use)");
    }
  }

  // The execute permission is a matter for Linux packages only, so a Windows package passes
  // without a look at the flag.
  void Executable(const std::string& path, const PackageFile& file) {
    if (!windows_ && !file.executable) Add(path, "is not executable (the execute permission is missing)");
  }

  // Takes the scripts one version prefix at a time, as a set. The set with the empty prefix is
  // always required; a prefixed set is required in full as soon as one of its scripts is there,
  // and is left alone when none is.
  void Scripts() {
    const PackageFile* main = Find(InTmp(kScriptNames[0]));
    if (!main) Add(InTmp(kScriptNames[0]), "missing: box_update reads its label and starts with it");
    for (const char* prefix : kVersionPrefixes) {
      std::vector<std::string> present, missing;
      for (const char* name : kScriptNames) {
        const std::string path = InTmp(std::string(prefix) + name);
        (Find(path) ? present : missing).push_back(path);
      }
      if (!present.empty() || std::string(prefix).empty()) {
        for (const auto& path : missing) {
          // The main script without a prefix has its own message above, so it is not reported a
          // second time.
          if (path != InTmp(kScriptNames[0])) {
            Add(path,
                "missing: box_update starts it for a box whose bootloader asks for it, "
                "and then stops with \"Not Exists File\"");
          }
        }
      }
      // Find cannot return null here, because present holds only paths it has just found.
      for (const auto& path : present) Script(path, *Find(path));
    }
    Misnamed();
  }

  // Tries every prefix with every script name. Case counts on Linux but not on Windows, in step
  // with Find.
  bool IsScriptName(const std::string& name) const {
    for (const char* prefix : kVersionPrefixes) {
      for (const char* script : kScriptNames) {
        const std::string wanted = std::string(prefix) + script;
        if (name == wanted || (windows_ && box_update::Folded(name) == box_update::Folded(wanted)))
          return true;
      }
    }
    return false;
  }

  // Names that look meant as an update script but are none box_update looks for.
  void Misnamed() {
    const std::string folder = std::string(kTmpFolder) + "/";
    for (const auto& [path, file] : tree_) {
      // Finding the folder at position 0 is a test for how the path starts.
      if (path.rfind(folder, 0) != 0) continue;
      const std::string name = path.substr(folder.size());
      const std::string folded = box_update::Folded(name);
      const auto load = folded.find("LOAD");
      // Folding gives capitals, so the parts sought are in capitals too, and _TMP must come after
      // LOAD. A name like my_load_tmp.sh matches; tmp_load.sh does not.
      if (load == std::string::npos || folded.find("_TMP", load) == std::string::npos) continue;
      // Names ending in .tmp or .log are passed over, as are the real script names, which Scripts
      // has handled.
      if (EndsWith(folded, ".TMP") || EndsWith(folded, ".LOG") || IsScriptName(name)) continue;
      Add(path, std::string("is no name box_update looks for: the update scripts are ") +
                    contracts::kMainScript + ", " + contracts::kScript2_2 + " and " + contracts::kScript3 +
                    ", with the prefix 1 or 2 for the older versions");
    }
  }

  // Checks one script that is present: its line ends for the system it runs on, its label, then
  // the images and loaders it names.
  void Script(const std::string& path, const PackageFile& file) {
    const std::string& text = file.bytes;
    const bool crlf = text.find("\r\n") != std::string::npos;
    // More LFs than CRs means at least one LF has no CR of its own. A text with one CR LF line and
    // one LF line has two against one and is reported.
    const bool bare_lf = std::count(text.begin(), text.end(), '\n') >
                         static_cast<std::ptrdiff_t>(std::count(text.begin(), text.end(), '\r'));
    if (windows_ && bare_lf) Add(path, "has lines ended by LF alone; cmd.exe needs CR LF");
    if (!windows_ && crlf) Add(path, "has CR LF line ends, which /bin/sh takes as part of its commands");
    const auto lines = box_update::SplitLines(text);
    // This test also guards lines[1] below.
    if (lines.size() < 2) {
      Add(path, "has no second line: box_update reads the version label from it");
    } else {
      Label(path, lines[1]);
    }
    Images(path, text);
    Loaders(path, text);
  }

  // Compares the label box_update would show with the quoted name it came from, so that a name
  // whose label would be shown wrongly is caught before release.
  void Label(const std::string& path, const std::string& line) {
    const std::string label = contracts::ScriptLabel(line);
    const auto open = line.find('"');
    const auto close = open == std::string::npos ? open : line.find('"', open + 1);
    // Stays empty when the line lacks a pair of double quotes.
    const std::string quoted = close == std::string::npos ? "" : line.substr(open + 1, close - open - 1);
    if (label.empty()) {
      Add(path,
          "its second line gives no version label: it must name the image between double "
          "quotes as NAME.LABEL.bin, the label two characters or more");
      return;
    }
    const auto first = quoted.find('.');
    // What follows the first full stop must be exactly the label and .bin. For BOX.V12.bin with
    // the label V12, V12.bin is compared and agrees. In a name with no full stop, npos + 1 wraps
    // to 0 and the whole name is compared.
    if (quoted.substr(first + 1) != label + ".bin") {
      Add(path, "its second line names \"" + quoted + "\", of which the window shows only \"" + label +
                    "\" as the label: name the image NAME.LABEL.bin, with no full stop in NAME or LABEL");
    }
  }

  // Every name between double quotes that ends in .bin is an image the
  // script sends; it must lie in _tmp_.
  void Images(const std::string& path, const std::string& text) {
    for (std::size_t open = text.find('"'); open != std::string::npos;) {
      const auto close = text.find_first_of("\"\r\n", open + 1);
      if (close == std::string::npos) break;
      // The line ended before a closing quote, so this quote has no partner. The search goes on
      // from the line's end, which keeps a stray quote from shifting the pairs on later lines.
      if (text[close] != '"') {
        open = text.find('"', close);
        continue;
      }
      const std::string name = text.substr(open + 1, close - open - 1);
      if (EndsWith(box_update::Folded(name), ".BIN")) {
        // A name with a slash of either kind is reported as it stands and not looked up.
        if (name.find_first_of("/\\") != std::string::npos) {
          Add(path, "names the image \"" + name + "\" outside _tmp_; the package must hold it in _tmp_");
        } else if (!Find(InTmp(name))) {
          Add(path, "names the image \"" + name + "\", which is not in _tmp_");
        }
      }
      // Starting after the closing quote keeps it from being taken as the next opening one.
      open = text.find('"', close + 1);
    }
  }

  // Looks for each loader's name in the script's text. A missing loader is reported for each
  // script that runs it, but its execute permission is checked once for the whole package.
  void Loaders(const std::string& path, const std::string& text) {
    for (const char* loader : {names_.flash_loader, names_.flash_loader_basic}) {
      // On Windows the last four characters, the length of .exe, are cut off, so a script may name
      // the loader with or without its extension.
      const std::string bare =
          windows_ ? std::string(loader).substr(0, std::string(loader).size() - 4) : loader;
      bool runs = false;
      for (auto at = text.find(bare); at != std::string::npos && !runs; at = text.find(bare, at + 1)) {
        const auto after = at + bare.size();
        // A letter, digit or underscore right after the match means a longer name, so the search
        // moves on. A full stop, a space or the end of the text counts as a run of the loader.
        runs = after >= text.size() ||
               !(std::isalnum(static_cast<unsigned char>(text[after])) || text[after] == '_');
      }
      if (runs && !Find(InTmp(loader))) Add(path, std::string("runs ") + loader + ", which is not in _tmp_");
      // insert gives true only the first time, so two scripts with the same loader do not repeat a
      // permission finding.
      if (runs && Find(InTmp(loader)) && checked_loaders_.insert(loader).second) {
        Executable(InTmp(loader), *Find(InTmp(loader)));
      }
    }
  }

  void Texts() {
    for (const char* name : {kD1, kD3}) {
      const std::string path = InTmp(name);
      const PackageFile* file = Find(path);
      if (!file) {
        Add(path, "missing: box_update shows it " + std::string(name == kD1 ? "at the start" : "after DONE"));
        continue;
      }
      const auto lines = TextLines(path, file->bytes);
      // An empty result was already reported by TextLines. Only the closing text has a least
      // length: four lines are reported, five pass.
      if (lines && name == kD3 && *lines < 5) {
        Add(path, "has " + std::to_string(*lines) +
                      " lines; the closing message replaces the first five, "
                      "so it needs five or more");
      }
    }
  }

  // The lines the window shows, or nothing when the text cannot be shown.
  std::optional<std::size_t> TextLines(const std::string& path, const std::string& bytes) {
    const ShownText shown = ReadInstructionText(bytes);
    if (!shown.problem.empty()) {
      Add(path, shown.problem);
      return std::nullopt;
    }
    return shown.lines;
  }

  // Works in both directions: first each listed sum against the files held, then each file held
  // against the list. Without the second pass, a file added after packing would go unseen.
  void Manifest() {
    const auto it = tree_.find(kManifest);
    if (it == tree_.end()) {
      Add(kManifest, "missing: nothing shows that the files are the ones the publisher packed");
      return;
    }
    const auto find = [this](const std::string& path) -> const std::string* {
      // Paths are looked up exactly, not through Find, so a listed name must agree in letter case
      // even in a Windows package.
      const auto file = tree_.find(path);
      return file == tree_.end() ? nullptr : &file->second.bytes;
    };
    for (const auto& issue : checksums::CheckHeldSums(it->second.bytes, find, checksums::Stop::Never)) {
      // An issue that belongs to no one file is reported on the manifest itself.
      Add(issue.path.empty() ? kManifest : issue.path, checksums::Describe(issue));
    }
    const auto listed = checksums::ListedPaths(it->second.bytes);
    const std::set<std::string> listed_set(listed.begin(), listed.end());
    for (const auto& [path, file] : tree_) {
      // What the programs write while they run (an update ran in this folder)
      // no maker can list; box_update passes over the same files.
      if (path != kManifest && path != kSignature && !contracts::WrittenByThePrograms(path) &&
          !listed_set.count(path))
        Add(path, "is not listed in " + std::string(kManifest));
    }
  }

  // Without a public key the signature is only read; with keys it must be
  // one of theirs, over the SHA256SUMS it lies beside.
  void Signature() {
    const auto it = tree_.find(kSignature);
    if (it == tree_.end()) {
      // A missing signature is a fault only for a caller who gave keys to verify it with.
      if (!options_.public_keys.empty()) Add(kSignature, "missing: the package is not signed");
      return;
    }
    const auto manifest = tree_.find(kManifest);
    if (options_.public_keys.empty()) {
      const auto file = signature::ReadSignatureFile(it->second.bytes);
      if (!file) {
        Add(kSignature, "is damaged or cut short: sign the package again");
      } else {
        notes_.push_back(
            {kSignature, "made with the key " + file->key_id + " (give --public-key to verify it)"});
      }
      return;
    }
    if (manifest == tree_.end()) return;  // named above
    // The signature covers the manifest's bytes alone. The other files are tied to it by the sums
    // that Manifest compares, so a good verdict here means little without that check.
    const auto check =
        signature::CheckSignature(manifest->second.bytes, it->second.bytes, options_.public_keys);
    switch (check.verdict) {
      case signature::Verdict::Trusted:
        notes_.push_back({kSignature, "a good signature of " + check.signer});
        break;
      case signature::Verdict::Damaged:
        Add(kSignature, "is damaged or cut short: sign the package again");
        break;
      case signature::Verdict::OtherKey:
        Add(kSignature, "was made with another key than the one(s) given");
        break;
      case signature::Verdict::NoMatch:
        Add(kSignature,
            "does not verify with the key of " + check.signer +
                " it names: SHA256SUMS was changed after signing, or another key made the signature");
        break;
    }
  }

  // A program's bytes decide whether it is one (MZ and PE), not its name:
  // Windows runs a renamed program as well.
  void CodeSignatures() {
    // Without a signing tool in the options this check is left out as a whole.
    if (!options_.signing_tool) return;
    // Giving authorities turns a missing signature from a note into a problem.
    const bool required = !options_.trusted_authorities.empty();
    for (const auto& [path, file] : tree_) {
      if (IdentifyBinary(file.bytes).format != BinaryKind::Format::Pe) continue;
      // A program with no certificate table has nothing to verify, so the tool is not started for
      // it.
      if (!HasCertificateTable(file.bytes)) {
        if (required) {
          Add(path,
              "is not code-signed, so Windows names its publisher \"Unknown publisher\": get the package "
              "again from its maker, or, as the maker, build it with --code-sign-cert and --code-sign-key");
        } else {
          notes_.push_back({path, "is not code-signed (give --trust-ca to require a signature)"});
        }
        continue;
      }
      CodeSignature(path, VerifyProgram(*options_.signing_tool, file.bytes, options_.trusted_authorities));
    }
  }

  // Turns the verdict into a report: Trusted and Intact become notes and the rest problems. NoTool
  // is among the problems, so a signature nobody could verify does not pass as a good one.
  void CodeSignature(const std::string& path, const CodeSignatureCheck& check) {
    using Verdict = CodeSignatureCheck::Verdict;
    const std::string signer = "\"" + check.signer + "\"";
    switch (check.verdict) {
      case Verdict::Trusted:
        notes_.push_back({path, "code-signed by " + signer + ", a certificate of a --trust-ca authority"});
        break;
      case Verdict::Intact:
        notes_.push_back(
            {path, "code-signed by " + signer + " (give --trust-ca to verify the signer's certificate)"});
        break;
      case Verdict::Untrusted:
        Add(path, "is code-signed by " + signer +
                      ", whose certificate does not verify against the --trust-ca "
                      "authorities" +
                      (check.detail.empty() ? "" : " (" + check.detail + ")") +
                      ": get the package again from its maker, or give the authority of the maker's "
                      "certificate");
        break;
      case Verdict::Changed:
        Add(path,
            "was changed after it was code-signed (its bytes no longer match its Authenticode "
            "signature): get the package again from its maker");
        break;
      case Verdict::Unreadable:
        Add(path, "has a code signature that cannot be read (damaged or cut short; " + check.detail +
                      "): get the package again from its maker");
        break;
      case Verdict::NoTool:
        Add(path, "has a code signature that was not verified (" + check.detail +
                      "): install osslsigncode (Debian package osslsigncode) and check again");
        break;
    }
  }

  const PackageTree& tree_;
  const CheckOptions options_;
  // Set by Programs, together with names_; until then both stand for Linux.
  bool windows_ = false;
  ProgramNames names_ = NamesFor(false);
  // Loaders whose execute permission has been checked, shared by all scripts of the package.
  std::set<std::string> checked_loaders_;
  std::vector<Finding> findings_;
  std::vector<Finding> notes_;
};

}  // namespace

// Runs with default options and drops the notes, for callers who only need to know what is wrong.
std::vector<Finding> CheckPackage(const PackageTree& tree) { return Checker(tree, {}).Run().problems; }

CheckReport CheckPackage(const PackageTree& tree, const CheckOptions& options) {
  return Checker(tree, options).Run();
}

}  // namespace package
