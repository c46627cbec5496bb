// The description a publisher writes for one update package: a short text of
// "key = value" lines, one key per line, "#" starting a comment line. The
// keys and their meaning are listed in kDescriptionTemplate (what
// `package_update --describe` writes) and in docs/packages.md.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace package {

enum class Target { WindowsX86, WindowsX64, Linux };
enum class LoaderChoice { Flash, Basic };

// One firmware version: the image file (relative to the description's
// folder) and the label box_update shows for it.
struct VersionImage {
  std::string source;
  std::string label;
  int line = 0;  // where the image was named, for messages
};

struct Description {
  std::string name;
  Target target = Target::Linux;
  LoaderChoice loader = LoaderChoice::Flash;
  // "virtual" (the virtual box's library), "usb" (ours for a real box, Linux
  // only) or a file of the publisher's, relative to the description's folder.
  std::string library;
  int library_line = 0;
  VersionImage current;                  // version "0"
  std::optional<VersionImage> previous;  // version "-1", scripts with prefix "1"
  std::optional<VersionImage> earlier;   // version "-2", scripts with prefix "2"
  std::optional<std::string> second;     // flashed with the current image as v_107_5_enc.bin
  int second_line = 0;
  std::string d1, d3;  // the instruction texts
  int d1_line = 0, d3_line = 0;
};

struct ParsedDescription {
  std::optional<Description> description;  // set only when `errors` is empty
  std::vector<std::string> errors;         // each names the file and line
};

// Reads a description. `file_name` only names the file in messages.
ParsedDescription ParseDescription(const std::string& text, const std::string& file_name);

// Why a label cannot stand in a package, or nothing when it can: box_update
// reads the label from the image name NAME.LABEL.bin on a script's second line.
std::optional<std::string> LabelProblem(const std::string& label);
// Why a path in a description cannot be read, or nothing: it must be relative
// and stay inside the description's folder.
std::optional<std::string> SourcePathProblem(const std::string& path);
// Why a package name cannot name the output folder and archive, or nothing.
std::optional<std::string> PackageNameProblem(const std::string& name);

// True for a non-empty text of letters, digits, '-', '_' and '+' only: what
// every script quotes safely and every file system takes.
bool IsPlainName(const std::string& text);

const char* TargetName(Target target);
bool IsWindows(Target target);

extern const char* const kDescriptionTemplate;

}  // namespace package
