// Moving a package between memory, a folder and an archive. The logic here
// decides which names are safe; the ports only touch disks and archives.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "files/file_system.h"
#include "package_update/package_check.h"
#include "package_update/package_tree.h"
#include "package_update/signing_tool.h"

namespace package {

// What box_update's FileSystem port lacks for whole folders.
struct ListedEntry {
  std::string path;  // relative to the listed folder, '/' between folders
  enum class Kind { File, Folder, Link, Other } kind = Kind::File;
  bool executable = false;
  std::uint64_t size = 0;  // of a file
};

class FolderPort {
 public:
  virtual ~FolderPort() = default;
  virtual bool Exists(const std::filesystem::path& path) const = 0;
  virtual bool IsFolder(const std::filesystem::path& path) const = 0;
  // Creates the folder and its parents; throws std::runtime_error on failure.
  virtual void MakeFolders(const std::filesystem::path& folder) = 0;
  virtual void MarkExecutable(const std::filesystem::path& file) = 0;
  // Writes a new file that only its owner may read; throws std::runtime_error
  // when it exists already or cannot be written.
  virtual void WritePrivate(const std::filesystem::path& file, const std::string& bytes) = 0;
  // Everything under `folder`, links listed but never followed.
  virtual std::vector<ListedEntry> List(const std::filesystem::path& folder) const = 0;
};

struct ArchiveEntry {
  std::string name;  // as stored in the archive
  ListedEntry::Kind kind = ListedEntry::Kind::File;
  std::string bytes;
  bool executable = false;
};

enum class ArchiveFormat { Zip, TarGz };

class ArchivePort {
 public:
  virtual ~ArchivePort() = default;
  // Throws std::runtime_error on failure.
  virtual void Write(const std::filesystem::path& archive, ArchiveFormat format,
                     const std::vector<ArchiveEntry>& entries) = 0;
  // Every entry, or an error text; refuses archives beyond the size limits
  // below, on the size an entry declares before any of it is unpacked.
  virtual std::vector<ArchiveEntry> Read(const std::filesystem::path& archive, std::string& error) const = 0;
};

// What a package may hold. The largest real one, box_update and the loaders
// built with debug information, the library, scripts, texts and images of a
// few MB, holds about 15 MB in all; the limits leave room for four times
// that. A package is checked in memory, so the total is also the most any
// archive costs to check (a few tens of MB, a second or two of unpacking),
// and an archive bomb, which declares gigabytes, is refused before any of it
// is unpacked.
struct SizeLimits {
  std::uint64_t file = std::uint64_t{32} << 20;     // one file
  std::uint64_t package = std::uint64_t{64} << 20;  // all files together
  std::size_t entries = 4096;                       // files and folders; a package holds a few dozen
};
inline constexpr SizeLimits kSizeLimits{};

// "64 MiB", for messages.
std::string Mebibytes(std::uint64_t bytes);

struct Ports {
  box_update::FileSystem& files;
  FolderPort& folders;
  ArchivePort& archives;
  SigningToolPort* signing_tool = nullptr;  // osslsigncode; none: no Authenticode signing or checks
};

// Writes the tree into `folder` (which must not exist yet).
void WriteFolder(Ports ports, const std::filesystem::path& folder, const PackageTree& tree);
// The archive's entries: every file under the top folder `top`.
std::vector<ArchiveEntry> ArchiveEntries(const PackageTree& tree, const std::string& top);

struct LoadedPackage {
  PackageTree tree;
  std::vector<Finding> findings;  // entries refused while loading
};
// Loads a package folder, or an archive of one (".zip", ".tar.gz", ".tgz"),
// refusing links and names that climb out of the package.
LoadedPackage LoadPackage(Ports ports, const std::filesystem::path& where, std::string& error);

// Why an entry name cannot be unpacked safely, or nothing.
std::optional<std::string> EntryNameProblem(const std::string& name);

}  // namespace package
