#include "tests/usb_kernel/kernel_stage.h"

#include <cstdlib>
#include <random>

#include "contracts/file_names.h"
#include "tests/e2e/child_process.h"

namespace usb_kernel {

namespace fs = std::filesystem;

namespace {

// What a loader leaves in its working folder.
constexpr const char* kLoaderFiles[] = {contracts::kSendLog, contracts::kLoadLog, contracts::kParamLog,
                                        contracts::kMarkerFile};

bool OnPath(const std::string& program) {
  const char* path = std::getenv("PATH");
  if (path == nullptr) return false;
  std::string list = path;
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
  root_ = folder_.path();
  work_ = root_ / "work";
  fs::create_directory(work_);
  for (const auto& file : {kFlashLoader, kBasicLoader, kUsbLibrary}) {
    fs::copy_file(file, work_ / file.filename());
  }
}

BoxRun KernelStage::Run(const std::vector<std::string>& box_options,
                        const std::vector<std::string>& command, std::chrono::milliseconds limit) {
  const fs::path result_file = root_ / "box_result.txt";
  fs::remove(result_file);
  std::vector<std::string> args{"--result", result_file.string()};
  args.insert(args.end(), box_options.begin(), box_options.end());
  args.push_back("--");
  args.insert(args.end(), command.begin(), command.end());
  const e2e::Outcome outcome = e2e::Run(kKernelBox, args, work_, limit);
  BoxRun run;
  run.took = outcome.took;
  EXPECT_TRUE(outcome.exit_code) << "still running after " << limit.count() << " ms";
  if (outcome.exit_code) run.exit_code = *outcome.exit_code;
  run.results = testing_support::ReadLines(result_file);
  return run;
}

void KernelStage::MakeImage(const std::string& name, std::size_t size) {
  std::mt19937 random(static_cast<unsigned>(size));
  std::string bytes(size, '\0');
  for (auto& byte : bytes) byte = static_cast<char>(random() & 0xFF);
  testing_support::WriteFile(work_ / name, bytes);
}

std::vector<std::string> KernelStage::Lines(const fs::path& file) const {
  return testing_support::ReadLines(file.is_absolute() ? file : work_ / file);
}

std::size_t KernelStage::Count(const std::vector<std::string>& lines, const std::string& text) {
  std::size_t n = 0;
  for (const auto& line : lines) n += line.find(text) != std::string::npos;
  return n;
}

void KernelStage::ExpectWholeLines(const fs::path& folder) const {
  for (const char* name : kLoaderFiles) {
    const std::string text = testing_support::ReadFile(folder / name);
    if (!text.empty()) {
      EXPECT_EQ(text.back(), '\n') << name << " ends inside a line";
    }
  }
}

void KernelStage::Clean() {
  for (const char* name : kLoaderFiles) {
    fs::remove(work_ / name);
  }
  fs::remove(root_ / contracts::kMarkerFile);
}

}  // namespace usb_kernel
