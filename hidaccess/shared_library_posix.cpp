#include <dlfcn.h>

#include "hidaccess/shared_library.h"

namespace hid {

const char* const kHidLibraryFileName = "libHIDcontrol.so";

std::unique_ptr<SharedLibrary> SharedLibrary::Open(const std::filesystem::path& file, std::string& error) {
  // dlopen only searches when the name holds no slash; an absolute path never does.
  if (!file.is_absolute()) {
    error = "not an absolute path: " + file.string();
    return nullptr;
  }
  void* handle = dlopen(file.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (handle == nullptr) {
    const char* why = dlerror();
    error = "cannot load " + file.string() + (why ? std::string(": ") + why : std::string());
    return nullptr;
  }
  return std::unique_ptr<SharedLibrary>(new SharedLibrary(handle));
}

SharedLibrary::~SharedLibrary() { dlclose(handle_); }

void* SharedLibrary::Symbol(const char* name) const { return dlsym(handle_, name); }

}  // namespace hid
