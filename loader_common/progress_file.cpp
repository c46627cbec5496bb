#include "loader_common/progress_file.h"

#include <cstdio>
#include <memory>
#include <string>
#include <system_error>

#include "platform/rename_over.h"

namespace loader {
namespace {

struct FileCloser {
  void operator()(std::FILE* file) const { std::fclose(file); }
};

bool WriteWhole(const char* file, const std::string& content) {
  std::unique_ptr<std::FILE, FileCloser> out(std::fopen(file, "wb"));
  if (!out) return false;
  const bool written = std::fwrite(content.data(), 1, content.size(), out.get()) == content.size();
  return std::fclose(out.release()) == 0 && written;
}

}  // namespace

bool ProgressFile::Publish(const progress::ProgressRecord& record) {
  if (WriteWhole(progress::kProgressTempFile, progress::FormatProgress(record)) &&
      platform::RenameOver(progress::kProgressTempFile, progress::kProgressFile)) {
    return true;
  }
  // The temporary file's name is ours alone, and what it holds is of no use now.
  std::error_code ignored;
  if (std::filesystem::is_regular_file(progress::kProgressTempFile, ignored)) {
    std::filesystem::remove(progress::kProgressTempFile, ignored);
  }
  return false;
}

}  // namespace loader
