/*
 * Replaces the progress file by writing a temporary file and renaming it, so a reader never meets
 * a half-written record.
 */
#include "loader_common/progress_file.h"

#include <cstdio>
#include <string>
#include <system_error>

#include "platform/file_access.h"
#include "platform/rename_over.h"

namespace loader {
namespace {

bool WriteWhole(const char* file, const std::string& content) {
  platform::FilePointer out = platform::OpenFile(file, "wb");
  if (!out) return false;
  const bool written = std::fwrite(content.data(), 1, content.size(), out.get()) == content.size();
  // The close comes first in the test so that it happens even after a short write, and its result
  // counts because buffered bytes may fail only then. release() keeps the pointer from closing the
  // file again.
  return std::fclose(out.release()) == 0 && written;
}

}  // namespace

bool ProgressFile::Publish(const progress::ProgressRecord& record) {
  // The rename is reached only after a complete write, so a failed one leaves the previous record
  // in place.
  if (WriteWhole(progress::kProgressTempFile, progress::FormatProgress(record)) &&
      platform::RenameOver(progress::kProgressTempFile, progress::kProgressFile)) {
    return true;
  }
  // The temporary file's name is ours alone, and what it holds is of no use now.
  std::error_code ignored;
  if (std::filesystem::is_regular_file(progress::kProgressTempFile, ignored)) {
    std::filesystem::remove(progress::kProgressTempFile, ignored);
  }
  // Tells ProgressPublisher to keep the record pending and try again.
  return false;
}

}  // namespace loader
