// A run-time loaded library, closed when the object dies. One file per OS
// implements it (shared_library_posix.cpp, shared_library_win.cpp).
#pragma once

#include <filesystem>
#include <memory>
#include <string>

namespace hid {

class SharedLibrary {
 public:
  // Loads exactly the file at `file` (an absolute path); never searches.
  // On failure returns null and describes why in `error`.
  static std::unique_ptr<SharedLibrary> Open(const std::filesystem::path& file, std::string& error);
  ~SharedLibrary();
  SharedLibrary(const SharedLibrary&) = delete;
  SharedLibrary& operator=(const SharedLibrary&) = delete;

  // The address of an exported symbol, or null.
  void* Symbol(const char* name) const;

 private:
  explicit SharedLibrary(void* handle) : handle_(handle) {}
  void* handle_;
};

// The library's file name on this platform: libHIDcontrol.so or HIDcontrol.dll.
extern const char* const kHidLibraryFileName;

}  // namespace hid
