/*
 * Prepares the working folder for a run under the kernel box, starts the box and collects what it
 * reports. SetUp skips the test if the box was not built or umockdev-wrapper is not installed. Run
 * hands the box its options and the program's command, separated by "--", and reads the result
 * file afterwards.
 */
#include "tests/usb_kernel/kernel_stage.h"

#include <cstdlib>

namespace usb_kernel {

namespace fs = std::filesystem;

namespace {

bool OnPath(const std::string& program) {
  const char* path = std::getenv("PATH");
  if (path == nullptr) return false;
  std::string list = path;
  // An empty entry, also one after a final colon, is tried as the current folder.
  for (std::size_t start = 0; start <= list.size();) {
    auto end = list.find(':', start);
    if (end == std::string::npos) end = list.size();
    std::error_code error;
    if (fs::exists(fs::path(list.substr(start, end - start)) / program, error)) return true;
    start = end + 1;
  }
  return false;
}

}  // namespace

void KernelStage::SetUp() {
  if (kKernelBox.empty()) {
    GTEST_SKIP() << "SKIPPED: umockdev (libumockdev-dev) was not found when the build was configured";
  }
  if (!OnPath("umockdev-wrapper")) {
    GTEST_SKIP() << "SKIPPED: umockdev-wrapper is not installed (Debian package umockdev)";
  }
  LoaderStage::SetUp();
  // Copied only after the base SetUp, since the files go into work_.
  for (const auto& file : {kFlashLoader, kBasicLoader, kUsbLibrary}) {
    fs::copy_file(file, work_ / file.filename());
  }
}

BoxRun KernelStage::Run(const std::vector<std::string>& box_options, const std::vector<std::string>& command,
                        std::chrono::milliseconds limit) {
  const fs::path result_file = root_ / "box_result.txt";
  // Lines from an earlier Run in the same test must not be taken for this one's.
  fs::remove(result_file);
  std::vector<std::string> args{"--result", result_file.string()};
  args.insert(args.end(), box_options.begin(), box_options.end());
  args.push_back("--");
  args.insert(args.end(), command.begin(), command.end());
  const auto outcome = testing_support::RunProgram(kKernelBox, args, work_, limit);
  BoxRun run;
  run.took = outcome.took;
  EXPECT_TRUE(outcome.exit_code) << "still running after " << limit.count() << " ms";
  // After a timeout exit_code keeps its initial -1.
  if (outcome.exit_code) run.exit_code = *outcome.exit_code;
  run.results = testing_support::ReadLines(result_file);
  return run;
}

}  // namespace usb_kernel
