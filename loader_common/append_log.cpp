#include "loader_common/append_log.h"

#include <cstdio>
#include <memory>

namespace loader {
namespace {

struct FileCloser {
  void operator()(std::FILE* file) const { std::fclose(file); }
};

}  // namespace

void AppendLogLine(const std::filesystem::path& file, std::string_view text) {
  // "ab" keeps what is there and creates a missing file; an existing file that
  // cannot be opened (read-only, locked) makes it fail, and the line is lost.
  std::unique_ptr<std::FILE, FileCloser> out(std::fopen(file.string().c_str(), "ab"));
  if (!out) return;
  std::fwrite(text.data(), 1, text.size(), out.get());
  std::fputc('\n', out.get());
  std::fflush(out.get());
}

}  // namespace loader
