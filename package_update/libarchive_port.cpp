/*
 * Writes a list of in-memory entries to a zip or gzip-compressed tar file through libarchive, and
 * reads such a file back into the same kind of list. Writing reports failure by throwing from
 * Check, while reading fills the caller's error string and returns an empty list. Reading keeps a
 * running total across entries and measures it against limits_ before bytes are kept. The
 * libarchive handles sit in unique_ptr with their own deleters, so a throw or an early return
 * releases them.
 */
#include "package_update/libarchive_port.h"

#include <archive.h>
#include <archive_entry.h>

#include <algorithm>
#include <memory>
#include <optional>
#include <stdexcept>

namespace package {
namespace {

// 2024-01-01: archives carry no build time, so rebuilding changes no byte.
constexpr la_int64_t kFixedTime = 1704067200;

// Freeing a writer also closes it if it is still open, so the file is released when Check throws
// halfway through Write.
struct WriterClose {
  void operator()(archive* a) const { archive_write_free(a); }
};
struct ReaderClose {
  void operator()(archive* a) const { archive_read_free(a); }
};
struct EntryFree {
  void operator()(archive_entry* e) const { archive_entry_free(e); }
};

// Libarchive's codes fall as they get worse, so a status below ARCHIVE_WARN means failed or fatal
// and throws; a mere warning passes and the work goes on. The error text may be null, hence the
// fallback.
void Check(archive* a, int status, const std::string& what) {
  if (status < ARCHIVE_WARN) {
    const char* text = archive_error_string(a);
    throw std::runtime_error(what + ": " + (text ? text : "archive error"));
  }
}

}  // namespace

void LibArchive::Write(const std::filesystem::path& file, ArchiveFormat format,
                       const std::vector<ArchiveEntry>& entries) {
  std::unique_ptr<archive, WriterClose> a(archive_write_new());
  const std::string what = "Cannot write \"" + file.string() + "\"";
  if (format == ArchiveFormat::Zip) {
    Check(a.get(), archive_write_set_format_zip(a.get()), what);
  } else {
    // Restricted pax stays plain ustar for an entry that fits it and adds extended headers only
    // where one is needed.
    Check(a.get(), archive_write_set_format_pax_restricted(a.get()), what);
    Check(a.get(), archive_write_add_filter_gzip(a.get()), what);
    // The null value turns the option off; otherwise the gzip header would hold the current time
    // and two runs would differ.
    Check(a.get(), archive_write_set_filter_option(a.get(), "gzip", "timestamp", nullptr), what);
  }
  // Format, filter and options must be set before the file is opened.
  Check(a.get(), archive_write_open_filename(a.get(), file.c_str()), what);
  for (const auto& entry : entries) {
    std::unique_ptr<archive_entry, EntryFree> e(archive_entry_new());
    archive_entry_set_pathname(e.get(), entry.name.c_str());
    const bool folder = entry.kind == ListedEntry::Kind::Folder;
    const bool link = entry.kind == ListedEntry::Kind::Link;  // only tests write links
    archive_entry_set_filetype(e.get(), folder ? AE_IFDIR : link ? AE_IFLNK : AE_IFREG);
    // A link keeps its target in bytes, so below it gets size 0 and no data.
    if (link) archive_entry_set_symlink(e.get(), entry.bytes.c_str());
    archive_entry_set_perm(e.get(), folder || entry.executable ? 0755 : 0644);
    archive_entry_set_size(e.get(), link ? 0 : static_cast<la_int64_t>(entry.bytes.size()));
    archive_entry_set_mtime(e.get(), kFixedTime, 0);
    archive_entry_set_uname(e.get(), "root");
    archive_entry_set_gname(e.get(), "root");
    Check(a.get(), archive_write_header(a.get(), e.get()), what);
    // The call returns the number of bytes taken, or a negative code. A short count is passed on
    // as ARCHIVE_FATAL so that Check throws.
    if (!link && !entry.bytes.empty() &&
        archive_write_data(a.get(), entry.bytes.data(), entry.bytes.size()) !=
            static_cast<la_ssize_t>(entry.bytes.size())) {
      Check(a.get(), ARCHIVE_FATAL, what);
    }
  }
  // Closing writes the archive's ending, such as zip's central directory. It is done here because
  // an error inside the deleter would go unnoticed.
  Check(a.get(), archive_write_close(a.get()), what);
}

std::vector<ArchiveEntry> LibArchive::Read(const std::filesystem::path& file, std::string& error) const {
  std::vector<ArchiveEntry> entries;
  std::unique_ptr<archive, ReaderClose> a(archive_read_new());
  archive_read_support_format_zip(a.get());
  archive_read_support_format_tar(a.get());
  archive_read_support_filter_gzip(a.get());
  // For errors libarchive met itself: its own text is added when there is one. The entries read so
  // far are dropped.
  const auto fail = [&](const std::string& what) {
    const char* text = archive_error_string(a.get());
    error = "Cannot read \"" + file.string() + "\": " + what + (text ? std::string(": ") + text : "");
    return std::vector<ArchiveEntry>{};
  };
  // For archives that can be read but break a limit, so there is no libarchive text to add.
  const auto refuse = [&](const std::string& why) {
    error = "\"" + file.string() + "\" is refused: " + why;
    return std::vector<ArchiveEntry>{};
  };
  if (archive_read_open_filename(a.get(), file.c_str(), 1 << 16) != ARCHIVE_OK) return fail("not an archive");
  // Sizes are refused as soon as they are known: declared in the entry's
  // header (tar, and zip's central directory), or counted while unpacking when
  // an entry declares none; so a bomb costs no more than the limits.
  std::uint64_t total = 0;
  // Here size is the whole size of one entry, and total covers the entries before it. With a
  // package limit of 100 and a total of 90, an entry of 10 passes and one of 11 is refused.
  const auto too_large = [&](const std::string& name, std::uint64_t size) -> std::optional<std::string> {
    if (size > limits_.file) {
      return "\"" + name + "\" unpacks to more than the " + Mebibytes(limits_.file) +
             " a package file may have";
    }
    if (total + size > limits_.package) {
      return "it unpacks to more than the " + Mebibytes(limits_.package) + " a package may have";
    }
    return std::nullopt;
  };
  archive_entry* e = nullptr;
  // The entry e belongs to the archive and is reused at the next header, so what is needed is
  // copied out of it.
  for (int status; (status = archive_read_next_header(a.get(), &e)) != ARCHIVE_EOF;) {
    if (status < ARCHIVE_WARN) return fail("damaged");
    if (entries.size() >= limits_.entries) {
      return refuse("it holds more than " + std::to_string(limits_.entries) +
                    " entries; a package holds a few dozen");
    }
    ArchiveEntry entry;
    const char* name = archive_entry_pathname(e);
    entry.name = name ? name : "";
    const auto type = archive_entry_filetype(e);
    entry.kind = type == AE_IFREG   ? ListedEntry::Kind::File
                 : type == AE_IFDIR ? ListedEntry::Kind::Folder
                 : type == AE_IFLNK ? ListedEntry::Kind::Link
                                    : ListedEntry::Kind::Other;
    // A tar hard link can carry the type of a regular file. This must come after the type is
    // mapped, so that such an entry counts as a link and its data is not read.
    if (archive_entry_hardlink(e)) entry.kind = ListedEntry::Kind::Link;
    entry.executable = (archive_entry_perm(e) & 0100) != 0;
    // Any entry: the data of one that is not read is still unpacked to skip it.
    const auto declared = archive_entry_size_is_set(e)
                              ? static_cast<std::uint64_t>(std::max<la_int64_t>(archive_entry_size(e), 0))
                              : 0;
    if (auto problem = too_large(entry.name, declared)) return refuse(*problem);
    // A file is added to total after unpacking, by its real size; adding its declared size here
    // too would count it twice.
    if (entry.kind != ListedEntry::Kind::File) total += declared;
    if (entry.kind == ListedEntry::Kind::File) {
      entry.bytes.reserve(declared);  // within the limits: no growth by copies
      char buffer[1 << 16];
      for (la_ssize_t got; (got = archive_read_data(a.get(), buffer, sizeof buffer)) != 0;) {
        if (got < 0) return fail("damaged entry \"" + entry.name + "\"");
        // Checked before the append, so bytes does not grow past a limit even when the header
        // declared less or nothing.
        if (auto problem = too_large(entry.name, entry.bytes.size() + static_cast<std::uint64_t>(got))) {
          return refuse(*problem);
        }
        entry.bytes.append(buffer, static_cast<std::size_t>(got));
      }
      entry.bytes.shrink_to_fit();  // an entry that declared more than it held
      total += entry.bytes.size();
    }
    entries.push_back(std::move(entry));
  }
  return entries;
}

}  // namespace package
