// The stage on which the tests run the real loader programs as child
// processes: a fresh temporary start folder (where the basic loader leaves
// its marker) with the loaders' working folder inside, the virtual box
// program when a test wants one, and every run bounded in time. Each suite
// adds what its runs need: a box served in this process, an unprivileged
// user, an emulated kernel device, a HID library laid beside the loader.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "tests/fakes/child_process.h"
#include "tests/fakes/temp_folder.h"

namespace testing_support {

// Every run ends by itself well within this (a run that meets a fault ends at
// its pass limit in seconds); one that does not is killed and fails its test.
inline constexpr std::chrono::seconds kLoaderRunLimit{90};

// The loader programs of this build (the paths come from the build).
inline const std::filesystem::path kFlashLoader = FLASH_LOADER_PROGRAM;
inline const std::filesystem::path kBasicLoader = FLASH_LOADER_BASIC_PROGRAM;

class LoaderStage : public ::testing::Test {
 protected:
  // `work`: the working folder's place inside the start folder.
  explicit LoaderStage(std::filesystem::path work = "work") : work_name_(std::move(work)) {}

  // A fresh start folder and working folder; the ones before are removed.
  void SetUp() override;
  // Ends the box program and removes the folders, read-only ones included.
  void TearDown() override;
  // A new stage within one test, for each case of a table.
  void Fresh();

  // Runs a program in the working folder and checks that it ended by itself,
  // with exit code 0, within the limit.
  void RunLoader(const std::filesystem::path& program, const std::vector<std::string>& args,
                 const ChildOptions& options = {}, std::chrono::milliseconds limit = kLoaderRunLimit);

  // Starts the virtual box program in the start folder on a free port, with
  // these options, and points the loaders' library at it. Its port file is
  // "port" in the start folder.
  void StartBoxProgram(const std::filesystem::path& program, const std::vector<std::string>& options);

  // Files are named from the working folder unless their path is absolute.
  // A file of bytes random but fixed by its size.
  std::vector<std::uint8_t> MakeImage(const std::filesystem::path& file, std::size_t size);
  std::string Read(const std::filesystem::path& file) const;
  std::vector<std::string> Lines(const std::filesystem::path& file) const;  // split on 0x0A
  static std::size_t Count(const std::vector<std::string>& lines, const std::string& text);
  // Every loader file in `folder` is whole: it ends with its line feed.
  void ExpectWholeLines(const std::filesystem::path& folder) const;
  // Removes the loader files a run left, so that the next one starts clean.
  void Clean();

  std::filesystem::path root_;  // the start folder
  std::filesystem::path work_;  // the loaders' working folder
  std::unique_ptr<ChildProcess> box_program_;

 private:
  std::filesystem::path work_name_;
  std::unique_ptr<TempFolder> folder_;
};

}  // namespace testing_support
