#include <sys/mman.h>

#include <cstdint>
#include <fstream>
#include <system_error>

#include "platform/file_access.h"

namespace platform {
namespace {

constexpr std::size_t kReadChunk = 64 * 1024;

// Asks for huge pages under a large buffer before its first byte is
// written: a 15 MB package otherwise costs thousands of page faults, more
// time than reading and hashing it. Only advice: a kernel without them
// ignores it.
void PreferHugePages(const std::string& buffer) {
  constexpr std::uintptr_t kHugePage = std::uintptr_t{2} << 20;
  const auto start = reinterpret_cast<std::uintptr_t>(buffer.data());
  const std::uintptr_t first = (start + kHugePage - 1) & ~(kHugePage - 1);
  const std::uintptr_t last = (start + buffer.capacity()) & ~(kHugePage - 1);
  if (last > first) madvise(reinterpret_cast<void*>(first), last - first, MADV_HUGEPAGE);
}

}  // namespace

FilePointer OpenFile(const std::filesystem::path& file, const char* mode) {
  return FilePointer(std::fopen(file.c_str(), mode));
}

std::optional<std::string> ReadWholeFile(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  if (!in) return std::nullopt;
  // A package's images and programs are megabytes: the bytes go straight into
  // one buffer of the file's size, grown only when the file grew meanwhile.
  std::error_code error;
  const std::uintmax_t size = std::filesystem::file_size(file, error);
  std::string bytes;
  if (!error) {
    bytes.reserve(static_cast<std::size_t>(size));
    PreferHugePages(bytes);
    bytes.resize(static_cast<std::size_t>(size));
  }
  std::size_t got = 0;
  while (in) {
    if (got == bytes.size()) {
      if (in.peek() == std::ifstream::traits_type::eof()) break;
      bytes.resize(bytes.size() + kReadChunk);
    }
    in.read(bytes.data() + got, static_cast<std::streamsize>(bytes.size() - got));
    got += static_cast<std::size_t>(in.gcount());
  }
  if (in.bad()) return std::nullopt;
  bytes.resize(got);
  return bytes;
}

}  // namespace platform
