// Reads the progress file of its working folder as fast as it can, through
// the window's own file-system adapter, until the file "poll.stop" appears.
// Writes every new record it saw, one a line ("written length complete"),
// and then the number of reads, to poll.txt.
#include <cstdio>
#include <filesystem>
#include <string>

#include "contracts/progress_format.h"
#include "files/std_file_system.h"
#include "platform/file_access.h"

int main() {
  box_update::StdFileSystem files;
  std::string seen_lines;
  std::string last;
  long reads = 0;
  for (;;) {
    // Looking for the stop file costs more than a read: only now and then.
    if (reads % 200 == 0 && std::filesystem::exists("poll.stop")) break;
    const auto content = files.ReadBytes(progress::kProgressFile);
    ++reads;
    if (!content || *content == last) continue;
    last = *content;
    const auto record = progress::ParseProgress(*content);
    seen_lines += record ? std::to_string(record->written) + " " + std::to_string(record->length) + " " +
                               (record->complete ? "1" : "0")
                         : std::string("torn");
    seen_lines += '\n';
  }
  seen_lines += "reads " + std::to_string(reads) + '\n';
  const platform::FilePointer out = platform::OpenFile("poll.txt", "wb");
  if (!out) return 1;
  return std::fwrite(seen_lines.data(), 1, seen_lines.size(), out.get()) == seen_lines.size() ? 0 : 1;
}
