/*
 * Carries out the folder operations through the error_code forms of std::filesystem and turns
 * failures into std::runtime_error texts that name the path. The two queries are the exception: an
 * error there simply answers false. Links are looked at differently by each operation, which
 * matters when one is changed.
 */
#include "package_update/std_folders.h"

#include <fstream>
#include <stdexcept>

namespace package {
namespace fs = std::filesystem;

bool StdFolders::Exists(const fs::path& path) const {
  std::error_code error;
  // Looks at the link itself, so a link whose target is gone still counts as existing and is not
  // taken for a free name.
  return fs::exists(fs::symlink_status(path, error));
}

bool StdFolders::IsFolder(const fs::path& path) const {
  std::error_code error;
  // Follows links, unlike Exists: a link to a folder counts as a folder.
  return fs::is_directory(path, error);
}

void StdFolders::MakeFolders(const fs::path& folder) {
  std::error_code error;
  fs::create_directories(folder, error);
  if (error)
    throw std::runtime_error("Cannot create the folder \"" + folder.string() + "\": " + error.message());
}

void StdFolders::MarkExecutable(const fs::path& file) {
  std::error_code error;
  // `add` keeps the read and write bits as they are.
  fs::permissions(file, fs::perms::owner_exec | fs::perms::group_exec | fs::perms::others_exec,
                  fs::perm_options::add, error);
  if (error) throw std::runtime_error("Cannot mark \"" + file.string() + "\" executable: " + error.message());
}

void StdFolders::WritePrivate(const fs::path& file, const std::string& bytes) {
  if (Exists(file)) throw std::runtime_error("\"" + file.string() + "\" already exists; it is left as it is");
  const auto fail = [&] { return std::runtime_error("Cannot write \"" + file.string() + "\""); };
  // Made empty and closed to others before the secret goes in.
  std::ofstream out(file, std::ios::binary);
  if (!out) throw fail();
  std::error_code error;
  fs::permissions(file, fs::perms::owner_read | fs::perms::owner_write, fs::perm_options::replace, error);
  if (error) throw fail();
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  // Closed before the test because buffered bytes may reach the disk only now; a full disk could
  // otherwise go unnoticed.
  out.close();
  if (!out) throw fail();
}

std::vector<ListedEntry> StdFolders::List(const fs::path& folder) const {
  std::vector<ListedEntry> entries;
  std::error_code error;
  for (fs::recursive_directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) {
    ListedEntry entry;
    // The generic form has '/' on every platform, as the keys of a package tree need.
    entry.path = it->path().lexically_relative(folder).generic_string();
    // The link's own status, not its target's, so that a link is listed as one.
    const auto status = it->symlink_status(error);
    if (fs::is_symlink(status))
      entry.kind = ListedEntry::Kind::Link;
    else if (fs::is_directory(status))
      entry.kind = ListedEntry::Kind::Folder;
    else if (fs::is_regular_file(status))
      entry.kind = ListedEntry::Kind::File;
    else
      entry.kind = ListedEntry::Kind::Other;
    entry.executable = (status.permissions() & fs::perms::owner_exec) != fs::perms::none;
    if (entry.kind == ListedEntry::Kind::File) entry.size = it->file_size(error);
    entries.push_back(std::move(entry));
  }
  // Reached with an error when the folder cannot be opened or a step to the next entry fails; the
  // entries gathered so far are then dropped.
  if (error) throw std::runtime_error("Cannot list \"" + folder.string() + "\": " + error.message());
  return entries;
}

}  // namespace package
