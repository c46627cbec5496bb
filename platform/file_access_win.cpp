#include <windows.h>

#include <string>

#include "platform/file_access.h"
#include "platform/handle_win.h"

namespace platform {

FilePointer OpenFile(const std::filesystem::path& file, const char* mode) {
  // The modes are plain ASCII, so widening them byte by byte is exact.
  const std::string narrow(mode);
  const std::wstring wide(narrow.begin(), narrow.end());
  return FilePointer(_wfopen(file.c_str(), wide.c_str()));
}

std::optional<std::string> ReadWholeFile(const std::filesystem::path& file) {
  // The C runtime opens without FILE_SHARE_DELETE, and while such a reader
  // holds the file, MoveFileEx cannot replace it.
  const OwnedHandle in(CreateFileW(file.c_str(), GENERIC_READ,
                                   FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                   OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!in.valid()) return std::nullopt;
  std::string bytes;
  char chunk[4096];
  for (;;) {
    DWORD got = 0;
    if (!ReadFile(in.get(), chunk, sizeof chunk, &got, nullptr)) return std::nullopt;
    if (got == 0) return bytes;
    bytes.append(chunk, got);
  }
}

}  // namespace platform
