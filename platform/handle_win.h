// A Windows handle this program owns, closed when it goes. Windows calls say
// "no handle" two ways (CreateFile with INVALID_HANDLE_VALUE, most others
// with null): both are left alone.
#pragma once

#include <windows.h>

namespace platform {

class OwnedHandle {
 public:
  explicit OwnedHandle(HANDLE handle) : handle_(handle) {}
  ~OwnedHandle() {
    if (valid()) CloseHandle(handle_);
  }
  OwnedHandle(const OwnedHandle&) = delete;
  OwnedHandle& operator=(const OwnedHandle&) = delete;
  HANDLE get() const { return handle_; }
  bool valid() const { return handle_ != nullptr && handle_ != INVALID_HANDLE_VALUE; }

 private:
  HANDLE handle_;
};

}  // namespace platform
