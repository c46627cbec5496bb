/*
 * Turns a package tree into a folder or a list of archive entries, and reads either form back into
 * a tree. Loading has two levels of failure: `error` is set when the source as a whole is
 * unusable, while a single refused entry becomes a finding and the rest still loads. Both loaders
 * keep plain files only and key them by path inside the package. The name check applied to archive
 * entries on the way in is applied again to each path before a folder is written.
 */
#include "package_update/package_io.h"

#include <algorithm>
#include <optional>
#include <stdexcept>

namespace package {
namespace fs = std::filesystem;
namespace {

// Splits at both kinds of slash, since a backslash also separates folders on Windows. Empty parts
// are kept, so "a//b" gives "a", "" and "b", and the result has at least one part.
std::vector<std::string> Parts(const std::string& name) {
  std::vector<std::string> parts;
  std::string part;
  for (char c : name) {
    if (c == '/' || c == '\\') {
      parts.push_back(part);
      part.clear();
    } else {
      part += c;
    }
  }
  parts.push_back(part);
  return parts;
}

// The archive's names, without "./" and without the one top folder that
// every entry shares (the package's name), when there is one.
std::string CommonTop(const std::vector<ArchiveEntry>& entries) {
  std::optional<std::string> top;
  for (const auto& entry : entries) {
    std::string name = entry.name;
    while (name.rfind("./", 0) == 0) name.erase(0, 2);
    const auto slash = name.find('/');
    if (slash == std::string::npos) {
      // A bare folder name can be the shared top folder itself. A bare file name lies beside the
      // folders, so then there is no shared top.
      if (entry.kind == ListedEntry::Kind::Folder) {
        if (!top) top = name;
        if (*top == name) continue;
      }
      return {};
    }
    const std::string first = name.substr(0, slash);
    if (!top) top = first;
    if (*top != first) return {};
  }
  // "./fw/a.bin" and "fw/sub/b" give "fw/"; the slash is included so that erasing this many
  // characters leaves "a.bin" and "sub/b".
  return top ? *top + "/" : std::string();
}

// Takes the entries' bytes over rather than copying them: a package is held
// in memory once.
LoadedPackage FromArchive(std::vector<ArchiveEntry> entries) {
  LoadedPackage loaded;
  const std::string top = CommonTop(entries);
  for (auto& entry : entries) {
    // The name is judged as stored, before any prefix is cut off.
    if (auto problem = EntryNameProblem(entry.name)) {
      loaded.findings.push_back({entry.name, *problem});
      continue;
    }
    if (entry.kind == ListedEntry::Kind::Folder) continue;
    if (entry.kind != ListedEntry::Kind::File) {
      loaded.findings.push_back({entry.name, "is a link or special file; a package holds plain files only"});
      continue;
    }
    std::string name = entry.name;
    while (name.rfind("./", 0) == 0) name.erase(0, 2);
    // Every entry starts with `top` here: CommonTop returns a non-empty text only when all of them
    // share it, and the bare folder entry was skipped above.
    name.erase(0, top.size());
    // emplace leaves an existing key alone, so the first of two entries with one name is kept and
    // the later one is reported.
    if (!loaded.tree.emplace(name, PackageFile{std::move(entry.bytes), entry.executable}).second) {
      loaded.findings.push_back({entry.name, "appears twice in the archive"});
    }
  }
  return loaded;
}

LoadedPackage FromFolder(Ports ports, const fs::path& folder) {
  LoadedPackage loaded;
  std::uint64_t total = 0;
  for (const auto& entry : ports.folders.List(folder)) {
    if (entry.kind == ListedEntry::Kind::Folder) continue;
    if (entry.kind != ListedEntry::Kind::File) {
      loaded.findings.push_back({entry.path, "is a link or special file; a package holds plain files only"});
      continue;
    }
    // Sizes are known before reading: nothing too large is read at all.
    if (entry.size > kSizeLimits.file) {
      loaded.findings.push_back({entry.path, "has " + Mebibytes(entry.size) + ", more than the " +
                                                 Mebibytes(kSizeLimits.file) +
                                                 " a package file may have; not read"});
      continue;
    }
    total += entry.size;
    // The sum counts listed sizes, and the limit itself is allowed: two files of 32 MiB fit
    // exactly, and one more byte ends the loading. Since larger single files were skipped before
    // the addition, the sum stays far from overflowing.
    if (total > kSizeLimits.package) {
      loaded.findings.push_back(
          {entry.path, "makes the package larger than the " + Mebibytes(kSizeLimits.package) +
                           " a package may have; it and the files after it are not read"});
      break;
    }
    auto bytes = ports.files.ReadBytes(folder / entry.path);
    if (!bytes) {
      loaded.findings.push_back({entry.path, "cannot be read"});
      continue;
    }
    loaded.tree[entry.path] = {std::move(*bytes), entry.executable};
  }
  return loaded;
}

bool EndsWith(const std::string& text, const std::string& end) {
  // The length test must come first: with a shorter text the unsigned subtraction would wrap
  // around and compare would throw.
  return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

}  // namespace

// Rounds up, so a file one byte over 32 MiB is reported as "33 MiB" and not as the very limit it
// exceeds.
std::string Mebibytes(std::uint64_t bytes) {
  const std::uint64_t mib = std::uint64_t{1} << 20;
  return std::to_string((bytes + mib - 1) / mib) + " MiB";
}

std::optional<std::string> EntryNameProblem(const std::string& name) {
  if (name.empty()) return std::string("has an empty name");
  if (name[0] == '/' || name[0] == '\\' || (name.size() > 1 && name[1] == ':')) {
    return std::string("has an absolute name, which would unpack outside the package");
  }
  for (const auto& part : Parts(name)) {
    // Only a whole part equal to ".." climbs; a name such as "a..b" passes.
    if (part == "..") return std::string("climbs out of the package (\"..\" in its name)");
  }
  return std::nullopt;
}

void WriteFolder(Ports ports, const fs::path& folder, const PackageTree& tree) {
  // Checked before anything is written, so files of an older package never mix with the new ones.
  if (ports.folders.Exists(folder)) {
    throw std::runtime_error("\"" + folder.string() +
                             "\" already exists; remove it or choose another output folder");
  }
  for (const auto& [path, file] : tree) {
    // Must precede the join below: joining an absolute path with `/` drops `folder` altogether,
    // and ".." would lead out of it. The exception ends the loop, with the files before this one
    // already written.
    if (EntryNameProblem(path)) throw std::runtime_error("refused to write \"" + path + "\"");
    const fs::path target = folder / fs::path(path);
    ports.folders.MakeFolders(target.parent_path());
    ports.files.WriteBytes(target, file.bytes);
    if (file.executable) ports.folders.MarkExecutable(target);
  }
}

std::vector<ArchiveEntry> ArchiveEntries(const PackageTree& tree, const std::string& top) {
  std::vector<ArchiveEntry> entries;
  // A tree lists files only, so folders need entries of their own; the second one is there even
  // when no file lies in it.
  entries.push_back({top + "/", ListedEntry::Kind::Folder, {}, true});
  entries.push_back({top + "/" + kTmpFolder + "/", ListedEntry::Kind::Folder, {}, true});
  for (const auto& [path, file] : tree) {
    entries.push_back({top + "/" + path, ListedEntry::Kind::File, file.bytes, file.executable});
  }
  return entries;
}

LoadedPackage LoadPackage(Ports ports, const fs::path& where, std::string& error) {
  // Asked before the ending is looked at, so a folder called "x.zip" is loaded as a folder. The
  // endings are compared with case: ".ZIP" is not accepted.
  if (ports.folders.IsFolder(where)) return FromFolder(ports, where);
  const std::string name = where.filename().string();
  if (!EndsWith(name, ".zip") && !EndsWith(name, ".tar.gz") && !EndsWith(name, ".tgz")) {
    error = "\"" + where.string() + "\" is neither a package folder nor a .zip, .tar.gz or .tgz archive";
    return {};
  }
  auto entries = ports.archives.Read(where, error);
  // The error text is the only sign of failure, so the caller must pass `error` in empty; an old
  // text left in it would discard an archive that was read well.
  if (!error.empty()) return {};
  return FromArchive(std::move(entries));
}

}  // namespace package
