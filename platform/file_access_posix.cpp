#include <fstream>
#include <sstream>

#include "platform/file_access.h"

namespace platform {

FilePointer OpenFile(const std::filesystem::path& file, const char* mode) {
  return FilePointer(std::fopen(file.c_str(), mode));
}

std::optional<std::string> ReadWholeFile(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  if (!in) return std::nullopt;
  // One read of the whole file: a package's images and programs are megabytes.
  std::ostringstream bytes;
  bytes << in.rdbuf();
  if (in.bad()) return std::nullopt;
  return std::move(bytes).str();
}

}  // namespace platform
