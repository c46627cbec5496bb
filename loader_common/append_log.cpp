#include "loader_common/append_log.h"

#include <cstdint>
#include <cstdio>
#include <system_error>

#include "platform/file_access.h"

namespace loader {

void AppendLogLine(const std::filesystem::path& file, std::string_view text) {
  // "ab" keeps what is there and creates a missing file; an existing file that
  // cannot be opened (read-only, locked) makes it fail, and the line is lost.
  platform::FilePointer out = platform::OpenFile(file, "ab");
  if (!out) return;
  std::error_code size_error;
  const std::uintmax_t before = std::filesystem::file_size(file, size_error);
  const bool written = std::fwrite(text.data(), 1, text.size(), out.get()) == text.size() &&
                       std::fputc('\n', out.get()) != EOF && std::fflush(out.get()) == 0;
  if (written || size_error) return;
  // A full disk can take part of a line: take it back, so that a reader
  // never meets half a line and the lines before it stay as they were.
  out.reset();
  std::error_code ignored;
  std::filesystem::resize_file(file, before, ignored);
}

}  // namespace loader
