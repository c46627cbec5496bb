/*
 * Turns the text of a description into a Description, or into a list of errors. ParseDescription
 * feeds numbered lines to a Reader, whose Line looks each key up in a table of setters; a setter
 * checks its value, often with the free functions further down, and stores it. Finish then checks
 * the keys against each other. Errors are gathered instead of stopping at the first, so one run
 * can report several mistakes, and a description with errors is withheld.
 */
#include "package_update/description.h"

#include <algorithm>
#include <cctype>
#include <functional>
#include <map>

#include "util/text_lines.h"

namespace package {
namespace {

std::string Trim(const std::string& text) {
  // Only spaces and tabs count as blank; a text of nothing else comes back empty.
  const auto first = text.find_first_not_of(" \t");
  if (first == std::string::npos) return {};
  const auto last = text.find_last_not_of(" \t");
  return text.substr(first, last - first + 1);
}

bool IsPlainNameChar(char c) {
  // The cast matters: isalnum is undefined for negative values, which a plain char can hold for
  // bytes from 0x80 up.
  return std::isalnum(static_cast<unsigned char>(c)) || c == '-' || c == '_' || c == '+';
}

// What a description holds before the keys are checked against each other.
class Reader {
 public:
  explicit Reader(std::string file_name) : file_(std::move(file_name)) {}

  void Line(int number, const std::string& raw) {
    const std::string line = Trim(raw);
    // '#' opens a comment only at the start of the trimmed line; further on it belongs to the
    // value.
    if (line.empty() || line[0] == '#') return;
    // The first '=' splits, so a value may hold others: "image = a=b.bin" gives the key "image"
    // and the value "a=b.bin".
    const auto equals = line.find('=');
    if (equals == std::string::npos) {
      Error(number, "\"" + line + "\" is no \"key = value\" line");
      return;
    }
    const std::string key = Trim(line.substr(0, equals));
    const std::string value = Trim(line.substr(equals + 1));
    const auto setter = Setters().find(key);
    if (setter == Setters().end()) {
      Error(number, "unknown key \"" + key + "\" (the keys are " + KeyList() + ")");
      return;
    }
    // Entered before the value is looked at, so a key with an empty value counts as seen and
    // Require does not also call it missing. A repeated key changes nothing: the first line number
    // and value stay.
    if (!seen_.emplace(key, number).second) {
      Error(number, "\"" + key + "\" again (first on line " + std::to_string(seen_[key]) + ")");
      return;
    }
    // The setters rely on this: SourcePathProblem and PackageNameProblem call front(), which needs
    // a non-empty string.
    if (value.empty()) {
      Error(number, "\"" + key + "\" has no value");
      return;
    }
    setter->second(*this, number, value);
  }

  // Call it once, after the last line, because it moves the errors and the description out of the
  // reader.
  ParsedDescription Finish() {
    Require("name");
    Require("target");
    Require("loader");
    Require("library");
    Require("image");
    Require("label");
    Require("d1");
    Require("d3");
    Pair("previous_image", "previous_label", d_.previous);
    Pair("earlier_image", "earlier_label", d_.earlier);
    // Checked here and not in the setter, since "target" may follow "library" in the text. A
    // missing or unknown target leaves the default, Linux, and so does not bring this message as
    // well.
    if (d_.library == "usb" && IsWindows(d_.target)) {
      Error(d_.library_line,
            "library \"usb\" is for linux only; a Windows package needs the "
            "HIDcontrol.dll you ship (or \"virtual\" for trials)");
    }
    ParsedDescription parsed;
    parsed.errors = std::move(errors_);
    if (parsed.errors.empty()) parsed.description = std::move(d_);
    return parsed;
  }

 private:
  using Setter = std::function<void(Reader&, int, const std::string&)>;

  // One table serves both the lookup and the list of known keys. A new key is added here, and also
  // in Finish when it is required or half of a pair. The current version is written straight into
  // d_, the older ones into previous_ and earlier_ until Pair has seen both halves.
  static const std::map<std::string, Setter>& Setters() {
    static const std::map<std::string, Setter> setters = {
        {"name", [](Reader& r, int n, const std::string& v) { r.Name(n, v); }},
        {"target", [](Reader& r, int n, const std::string& v) { r.TargetKey(n, v); }},
        {"loader", [](Reader& r, int n, const std::string& v) { r.LoaderKey(n, v); }},
        {"library", [](Reader& r, int n, const std::string& v) { r.Library(n, v); }},
        {"image", [](Reader& r, int n, const std::string& v) { r.Source(n, v, r.d_.current); }},
        {"label", [](Reader& r, int n, const std::string& v) { r.Label(n, v, r.d_.current); }},
        {"previous_image", [](Reader& r, int n, const std::string& v) { r.Source(n, v, r.previous_); }},
        {"previous_label", [](Reader& r, int n, const std::string& v) { r.Label(n, v, r.previous_); }},
        {"earlier_image", [](Reader& r, int n, const std::string& v) { r.Source(n, v, r.earlier_); }},
        {"earlier_label", [](Reader& r, int n, const std::string& v) { r.Label(n, v, r.earlier_); }},
        {"second_image", [](Reader& r, int n, const std::string& v) { r.Second(n, v); }},
        {"d1", [](Reader& r, int n, const std::string& v) { r.Text(n, v, r.d_.d1, r.d_.d1_line); }},
        {"d3", [](Reader& r, int n, const std::string& v) { r.Text(n, v, r.d_.d3, r.d_.d3_line); }},
    };
    return setters;
  }

  // The map keeps its keys sorted, so the message lists them alphabetically, not in the template's
  // order.
  static std::string KeyList() {
    std::string list;
    for (const auto& [key, setter] : Setters()) list += (list.empty() ? "" : ", ") + key;
    return list;
  }

  void Error(int line, const std::string& text) {
    errors_.push_back(file_ + ", line " + std::to_string(line) + ": " + text);
  }

  // Presence in seen_ decides, not the stored value, so a key whose value was refused is not
  // reported a second time as missing.
  void Require(const std::string& key) {
    if (!seen_.count(key)) errors_.push_back(file_ + ": \"" + key + "\" is missing");
  }

  // An older version needs both its image and its label.
  void Pair(const std::string& image_key, const std::string& label_key, std::optional<VersionImage>& target) {
    // With neither key present, `target` stays empty and no error arises. The lookups with []
    // below run only for keys known to be in seen_, so they add no entries.
    const bool image = seen_.count(image_key) > 0, label = seen_.count(label_key) > 0;
    if (image && !label) Error(seen_[image_key], "\"" + label_key + "\" is missing for this image");
    if (label && !image) Error(seen_[label_key], "\"" + image_key + "\" is missing for this label");
    // The staged half is picked by address, so `target` has to be d_.previous or d_.earlier
    // itself; a reference to anything else would get the earlier version.
    VersionImage& staged = &target == &d_.previous ? previous_ : earlier_;
    if (image && label) target = staged;
  }

  void Name(int n, const std::string& v) {
    // A refused value is still stored, here and in the setters for paths and labels; it goes no
    // further, because Finish hands out no description once there is an error.
    if (auto problem = PackageNameProblem(v)) Error(n, *problem);
    d_.name = v;
  }
  void TargetKey(int n, const std::string& v) {
    if (v == "windows-x86")
      d_.target = Target::WindowsX86;
    else if (v == "windows-x64")
      d_.target = Target::WindowsX64;
    else if (v == "linux")
      d_.target = Target::Linux;
    else
      Error(n, "target \"" + v + "\" is none of windows-x86, windows-x64, linux");
  }
  void LoaderKey(int n, const std::string& v) {
    if (v == "flash_loader")
      d_.loader = LoaderChoice::Flash;
    else if (v == "flash_loader_basic")
      d_.loader = LoaderChoice::Basic;
    else
      Error(n, "loader \"" + v + "\" is neither flash_loader nor flash_loader_basic");
  }
  void Library(int n, const std::string& v) {
    d_.library_line = n;
    d_.library = v;
    // The two words are taken before the path check, so a publisher's file that is really called
    // "usb" has to be written as "./usb".
    if (v == "virtual" || v == "usb") return;
    if (auto problem = SourcePathProblem(v)) Error(n, *problem);
  }
  void Source(int n, const std::string& v, VersionImage& image) {
    if (auto problem = SourcePathProblem(v)) Error(n, *problem);
    image.source = v;
    image.line = n;
  }
  void Label(int n, const std::string& v, VersionImage& image) {
    if (auto problem = LabelProblem(v)) Error(n, *problem);
    image.label = v;
  }
  void Second(int n, const std::string& v) {
    if (auto problem = SourcePathProblem(v)) Error(n, *problem);
    d_.second = v;
    d_.second_line = n;
  }
  void Text(int n, const std::string& v, std::string& field, int& line) {
    if (auto problem = SourcePathProblem(v)) Error(n, *problem);
    field = v;
    line = n;
  }

  std::string file_;
  Description d_;
  VersionImage previous_, earlier_;
  // Maps each known key to the line where it first stood; unknown keys are not entered.
  std::map<std::string, int> seen_;
  std::vector<std::string> errors_;
};

}  // namespace

ParsedDescription ParseDescription(const std::string& text, const std::string& file_name) {
  Reader reader(file_name);
  const auto lines = box_update::SplitLines(text);
  for (std::size_t i = 0; i < lines.size(); ++i) reader.Line(static_cast<int>(i + 1), lines[i]);
  return reader.Finish();
}

std::optional<std::string> LabelProblem(const std::string& label) {
  const std::string quoted = "the label \"" + label + "\"";
  // The first offending character decides the message. In "v1.08" that is the full stop, which
  // gets its own reason before the general rule on letters and digits could refuse it.
  for (char c : label) {
    const auto byte = static_cast<unsigned char>(c);
    // The unsigned byte is compared because a signed char would make bytes from 0x80 up negative,
    // and they would pass for control characters.
    if (byte < 0x20 || std::string("\\/:*?\"<>|").find(c) != std::string::npos) {
      return quoted + " holds " +
             (byte < 0x20 ? std::string("a control character") : "'" + std::string(1, c) + "'") +
             ", which a file name cannot hold";
    }
    if (c == '.') return quoted + " holds a full stop, where box_update would end it";
    if (!IsPlainNameChar(c)) {
      return quoted + " holds '" + std::string(1, c) +
             "'; use letters, digits, '-', '_' and '+', which every script quotes safely";
    }
  }
  // An empty label ends here too, since the loop finds nothing in it. Lengths of exactly 2 and 40
  // pass.
  if (label.size() < 2) return quoted + " is shorter than two characters, which box_update never shows";
  if (label.size() > 40) return quoted + " is longer than 40 characters";
  return std::nullopt;
}

std::optional<std::string> SourcePathProblem(const std::string& path) {
  const std::string quoted = "the path \"" + path + "\"";
  // The path must not be empty. The colon test catches "C:\fw.bin" and also the drive form without
  // a slash, "C:fw.bin".
  if (path.front() == '/' || path.front() == '\\' || (path.size() > 1 && path[1] == ':')) {
    return quoted + " is absolute; name files relative to the description's folder";
  }
  std::size_t start = 0;
  // Both kinds of slash separate parts on every platform. Only a part that is exactly ".." is
  // refused: "a..b/fw.bin" passes, while "images/../fw.bin" fails although it would end inside the
  // folder. After a trailing slash `start` equals the size, which substr accepts, giving one last
  // empty part.
  while (start <= path.size()) {
    const auto end = path.find_first_of("/\\", start);
    const std::string part = path.substr(start, end == std::string::npos ? std::string::npos : end - start);
    if (part == "..") return quoted + " climbs out of the description's folder";
    if (end == std::string::npos) break;
    start = end + 1;
  }
  return std::nullopt;
}

std::optional<std::string> PackageNameProblem(const std::string& name) {
  const std::string quoted = "the name \"" + name + "\"";
  // ".." is tested here, ahead of the rule on a leading full stop that would also catch it, so
  // that it gets the message about climbing out.
  if (name.find('/') != std::string::npos || name.find('\\') != std::string::npos || name == "..") {
    return quoted + " is a path that climbs out of the output folder; give a plain name";
  }
  if (name.front() == '.') return quoted + " begins with a full stop";
  // Unlike a label, a name may hold full stops after its first character, as in "box_fw_1.08".
  for (char c : name) {
    if (!IsPlainNameChar(c) && c != '.') {
      return quoted + " holds '" + std::string(1, c) + "'; use letters, digits, '.', '-', '_' and '+'";
    }
  }
  if (name.size() > 80) return quoted + " is longer than 80 characters";
  return std::nullopt;
}

bool IsPlainName(const std::string& text) {
  // The empty test is needed because all_of is true for an empty range.
  return !text.empty() && std::all_of(text.begin(), text.end(), IsPlainNameChar);
}

const char* TargetName(Target target) {
  switch (target) {
    case Target::WindowsX86:
      return "windows-x86";
    case Target::WindowsX64:
      return "windows-x64";
    case Target::Linux:
      return "linux";
  }
  // Reached only with a value outside the enumeration.
  return "";
}

// A target added to the enumeration counts as Windows until this test is changed.
bool IsWindows(Target target) { return target != Target::Linux; }

// As it stands this text goes through ParseDescription without an error, the optional keys being
// commented out. Keep its keys in step with Setters, and its sample values in step with the
// checks: "usb", for one, goes only with linux.
const char* const kDescriptionTemplate =
    R"(# An update package for box_update, built by: package_update THIS_FILE
# Lines are "key = value"; a line starting with # is a comment. Every path is
# relative to this file's folder and stays inside it.

# The package's folder and archive name: letters, digits, '.', '-', '_', '+'.
name = box_fw_v108
# windows-x86, windows-x64 or linux.
target = linux
# The loader the update scripts run: flash_loader or flash_loader_basic.
loader = flash_loader
# The HID library: the file of the library you ship (HIDcontrol.dll for
# Windows), or usb (ours for a real box, linux only), or virtual (the virtual
# box's, for trials).
library = usb
# The current firmware (version "0") and its label, which the window shows:
# two to 40 letters, digits, '-', '_' or '+'. The image lands in the package as
# NAME.LABEL.bin, NAME being its file name up to the first full stop.
image = images/box_fw.bin
label = v108
# Optional: the previous firmware (version "-1") and the one before ("-2").
#previous_image = images/box_fw_old.bin
#previous_label = v107
#earlier_image = images/box_fw_older.bin
#earlier_label = v106
# Optional: an image flashed together with the current one, as v_107_5_enc.bin.
#second_image = images/companion.bin
# The instructions at the start (D1.txt) and after DONE (D3.txt): rich text
# (RTF) or plain text; D3.txt begins with at least five lines, which the
# closing message replaces.
d1 = texts/D1.rtf
d3 = texts/D3.rtf
)";

}  // namespace package
