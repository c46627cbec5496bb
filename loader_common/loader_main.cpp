/*
 * Sets up what a loader needs, runs its body once and publishes the last progress. Failure to bind
 * the HID library is the only path that returns non-zero, and the body does not run then.
 */
#include "loader_common/loader_main.h"

#include <cstdio>
#include <string>

#include "hidaccess/hid_library.h"
#include "loader_common/progress_file.h"
#include "platform/dll_search.h"
#include "platform/monotonic_clock.h"
#include "platform/program_arguments.h"
#include "platform/program_folder.h"

namespace loader {

int RunLoaderProgram(const char* program_name, int argc, char** argv, LoaderBody body) {
  // Comes before Bind so that the restricted search order already holds when the library is
  // loaded.
  platform::LimitDllSearchToSystem();
  const auto folder = platform::ProgramFolder();
  // Stays as the message when the folder is empty, since Bind is then not called.
  std::string error = "cannot find the program's own folder";
  std::unique_ptr<hid::BoundHidLibrary> library;
  if (!folder.empty()) library = hid::BoundHidLibrary::Bind(folder / hid::kHidLibraryFileName, error);
  if (!library) {
    std::fprintf(stderr, "%s: %s\n", program_name, error.c_str());
    return 1;
  }
  platform::SystemSleeper sleeper;
  ProgressFile progress_file;
  platform::SystemMonotonicClock clock;
  // The session refers to the library and the sleeper, and its publisher to the file and clock, so
  // all four are declared first and outlive it.
  LoaderSession session(*library, sleeper, platform::ProgramArguments(argc, argv));
  session.progress.Attach(progress_file, clock);
  body(session);
  session.progress.Finish();
  return 0;
}

}  // namespace loader
