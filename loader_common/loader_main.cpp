#include "loader_common/loader_main.h"

#include <cstdio>
#include <string>

#include "hidaccess/hid_library.h"
#include "platform/program_arguments.h"
#include "platform/program_folder.h"

namespace loader {

int RunLoaderProgram(const char* program_name, int argc, char** argv, LoaderBody body) {
  const auto folder = platform::ProgramFolder();
  std::string error = "cannot find the program's own folder";
  std::unique_ptr<hid::BoundHidLibrary> library;
  if (!folder.empty()) library = hid::BoundHidLibrary::Bind(folder / hid::kHidLibraryFileName, error);
  if (!library) {
    std::fprintf(stderr, "%s: %s\n", program_name, error.c_str());
    return 1;
  }
  platform::SystemSleeper sleeper;
  LoaderSession session(*library, sleeper, platform::ProgramArguments(argc, argv));
  body(session);
  return 0;
}

}  // namespace loader
