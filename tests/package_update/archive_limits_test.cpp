// Archive bombs and oversized packages are refused on the sizes they declare,
// before they are unpacked; what is unpacked stops at the limits.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <archive.h>
#include <archive_entry.h>

#include <chrono>
#include <iostream>

#include "package_update/package_io.h"
#include "tests/package_update/package_fixture.h"

namespace {

namespace fs = std::filesystem;
using ::testing::HasSubstr;
using Kind = package::ListedEntry::Kind;

constexpr std::uint64_t kThreeGiB = std::uint64_t{3} << 30;

void Put(std::string& bytes, std::size_t at, std::uint64_t value, int size) {
  for (int i = 0; i < size; ++i) bytes[at + i] = static_cast<char>(value >> (8 * i));
}

// A ustar header for one file of `size` bytes (none of which follow).
std::string TarHeader(const std::string& name, std::uint64_t size) {
  std::string header(512, '\0');
  header.replace(0, name.size(), name);
  header.replace(100, 7, "0000644");
  header.replace(108, 7, "0000000");
  header.replace(116, 7, "0000000");
  char octal[13];
  std::snprintf(octal, sizeof octal, "%011llo", static_cast<unsigned long long>(size));
  header.replace(124, 11, octal);
  header.replace(136, 11, "00000000000");
  header[156] = '0';
  header.replace(257, 6, std::string("ustar\0", 6));
  header.replace(263, 2, "00");
  header.replace(148, 8, "        ");
  unsigned sum = 0;
  for (const char c : header) sum += static_cast<unsigned char>(c);
  std::snprintf(octal, sizeof octal, "%06o", sum);
  header.replace(148, 7, std::string(octal, 6) + '\0');
  return header;
}

// Bytes gzipped into `file`, through libarchive's raw writer.
void WriteGzip(const fs::path& file, const std::string& bytes) {
  archive* a = archive_write_new();
  archive_write_set_format_raw(a);
  archive_write_add_filter_gzip(a);
  ASSERT_EQ(archive_write_open_filename(a, file.c_str()), ARCHIVE_OK);
  archive_entry* e = archive_entry_new();
  archive_entry_set_filetype(e, AE_IFREG);
  archive_entry_set_pathname(e, "raw");
  ASSERT_EQ(archive_write_header(a, e), ARCHIVE_OK);
  archive_write_data(a, bytes.data(), bytes.size());
  archive_entry_free(e);
  archive_write_close(a);
  archive_write_free(a);
}

// A zip of one deflated entry that declares `size` bytes unpacked, in its
// local header and its central directory alike; its data unpacks to nothing.
std::string ZipDeclaring(const std::string& name, std::uint32_t size) {
  const std::string data("\x03\x00", 2);  // an empty deflate stream
  std::string local(30, '\0');
  Put(local, 0, 0x04034b50, 4);
  Put(local, 4, 20, 2);
  Put(local, 8, 8, 2);
  Put(local, 12, 0x21, 2);
  Put(local, 18, data.size(), 4);
  Put(local, 22, size, 4);
  Put(local, 26, name.size(), 2);
  local += name + data;
  std::string central(46, '\0');
  Put(central, 0, 0x02014b50, 4);
  Put(central, 4, 20, 2);
  Put(central, 6, 20, 2);
  Put(central, 10, 8, 2);
  Put(central, 14, 0x21, 2);
  Put(central, 20, data.size(), 4);
  Put(central, 24, size, 4);
  Put(central, 28, name.size(), 2);
  central += name;
  std::string end(22, '\0');
  Put(end, 0, 0x06054b50, 4);
  Put(end, 8, 1, 2);
  Put(end, 10, 1, 2);
  Put(end, 12, central.size(), 4);
  Put(end, 16, local.size(), 4);
  return local + central + end;
}

class ArchiveLimits : public package_test::PackageFixture {
 protected:
  // Reads the archive; the time it took goes to the test's output.
  std::string Refusal(const package::LibArchive& reader, const fs::path& archive) {
    std::string error;
    const auto start = std::chrono::steady_clock::now();
    const auto entries = reader.Read(archive, error);
    const auto took =
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start);
    std::cout << "[ figures  ] " << archive.filename().string() << ": " << took.count() << " ms\n";
    EXPECT_TRUE(entries.empty());
    return error;
  }
};

// An entry that declares 3 GiB is refused before one byte of it is unpacked.
TEST_F(ArchiveLimits, BombsAreRefusedOnTheSizeTheyDeclare) {
  const fs::path tar = root_ / "bomb.tar.gz";
  WriteGzip(tar, TarHeader("pkg/_tmp_/fw.v1.bin", kThreeGiB) + std::string(1 << 16, '\0'));
  const fs::path zip = root_ / "bomb.zip";
  testing_support::WriteFile(zip, ZipDeclaring("pkg/_tmp_/fw.v1.bin", static_cast<std::uint32_t>(kThreeGiB)));
  for (const auto& archive : {tar, zip}) {
    SCOPED_TRACE(archive.filename().string());
    EXPECT_THAT(
        Refusal(archives_, archive),
        HasSubstr(
            "is refused: \"pkg/_tmp_/fw.v1.bin\" unpacks to more than the 32 MiB a package file may have"));
    EXPECT_EQ(Run({"--check", archive.string()}), 1);
    EXPECT_THAT(err_, HasSubstr("unpacks to more than the 32 MiB"));
  }
}

// Real archives over the limits, with small limits to keep them small: one
// file too large, too much in all, too many entries; just within them passes.
TEST_F(ArchiveLimits, FilesTotalAndEntriesAreLimited) {
  const package::LibArchive reader(package::SizeLimits{1 << 20, 3 << 20, 8});
  const auto file = [](const std::string& name, std::size_t size) {
    return package::ArchiveEntry{name, Kind::File, std::string(size, 'z'), false};
  };
  struct Case {
    const char* what;
    std::vector<package::ArchiveEntry> entries;
    const char* refusal;  // empty: read
  };
  const Case cases[] = {
      {"one file too large",
       {file("pkg/a.bin", (1 << 20) + 1)},
       "\"pkg/a.bin\" unpacks to more than the 1 MiB"},
      {"too much in all",
       {file("pkg/a.bin", 1 << 20), file("pkg/b.bin", 1 << 20), file("pkg/c.bin", 1 << 20),
        file("pkg/d.bin", 1)},
       "it unpacks to more than the 3 MiB a package may have"},
      {"too many entries",
       {file("1", 1), file("2", 1), file("3", 1), file("4", 1), file("5", 1), file("6", 1), file("7", 1),
        file("8", 1), file("9", 1)},
       "it holds more than 8 entries"},
      {"just within the limits",
       {file("pkg/a.bin", 1 << 20), file("pkg/b.bin", 1 << 20), file("pkg/c.bin", 1 << 20)},
       ""},
  };
  for (const auto& c : cases) {
    for (const auto format : {package::ArchiveFormat::Zip, package::ArchiveFormat::TarGz}) {
      const bool zip = format == package::ArchiveFormat::Zip;
      SCOPED_TRACE(std::string(c.what) + (zip ? " (zip)" : " (tar.gz)"));
      const fs::path archive = root_ / (std::string(zip ? "a.zip" : "a.tar.gz"));
      fs::remove(archive);
      archives_.Write(archive, format, c.entries);
      std::string error;
      const auto entries = reader.Read(archive, error);
      if (*c.refusal == '\0') {
        EXPECT_EQ(error, "");
        EXPECT_EQ(entries.size(), c.entries.size());
      } else {
        EXPECT_THAT(error, HasSubstr(c.refusal));
        EXPECT_TRUE(entries.empty());
      }
    }
  }
}

// A package folder's files are measured before they are read: a huge one is
// named and never read.
TEST_F(ArchiveLimits, AHugeFileInAFolderIsNotRead) {
  testing_support::WriteFile(root_ / "src/update.txt", package_test::DescriptionText("linux"));
  ASSERT_EQ(Run({(root_ / "src/update.txt").string(), "--out", (root_ / "out").string()}), 0) << err_;
  const fs::path image = root_ / "out/fw_pkg/_tmp_/box_fw.v108.bin";
  fs::resize_file(image, kThreeGiB);  // sparse: nothing is written
  const auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(Run({"--check", (root_ / "out/fw_pkg").string()}), 1);
  std::cout << "[ figures  ] a 3 GiB file in a folder: "
            << std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start)
                   .count()
            << " ms\n";
  EXPECT_THAT(out_,
              HasSubstr("_tmp_/box_fw.v108.bin: has 3072 MiB, more than the 32 MiB a package file may have"));
}

}  // namespace
