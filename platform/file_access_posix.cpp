#include <fstream>
#include <iterator>

#include "platform/file_access.h"

namespace platform {

FilePointer OpenFile(const std::filesystem::path& file, const char* mode) {
  return FilePointer(std::fopen(file.c_str(), mode));
}

std::optional<std::string> ReadWholeFile(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  if (!in) return std::nullopt;
  std::string bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  if (in.bad()) return std::nullopt;
  return bytes;
}

}  // namespace platform
