// A fault test's stage: a temporary folder with the loaders' working folder
// "work" inside, the virtual box program serving on a free port, and the
// loaders run from the build as separate processes, maybe unprivileged.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "tests/faults/program_run.h"

namespace faults {

inline const std::filesystem::path kFlashLoader = FLASH_LOADER_PROGRAM;
inline const std::filesystem::path kBasicLoader = FLASH_LOADER_BASIC_PROGRAM;
inline const std::filesystem::path kBoxProgram = VIRTUAL_BOX_PROGRAM;

// Every run ends by itself well within this (a run that meets a fault ends at
// its pass limit in seconds); one that does not is killed and fails its test.
inline constexpr std::chrono::seconds kRunLimit{90};

class FaultStage : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  // Starts the virtual box program with these options on a free port and
  // points the loaders' library at it. With `expected`, the box compares what
  // it receives with that image and reports "result=match" only for it whole.
  void StartBox(const std::vector<std::string>& options,
                const std::filesystem::path& expected = {});
  // Stops the box and returns its result lines, one per transfer.
  std::vector<std::string> StopBox();

  // Runs a loader in `work` (as `user` when given) and checks that it ended
  // by itself, with exit code 0, within the limit.
  void RunLoader(const std::filesystem::path& program, const std::vector<std::string>& args,
                 std::optional<RunAs> user = std::nullopt,
                 std::chrono::milliseconds limit = kRunLimit);

  void MakeImage(const std::filesystem::path& file, std::size_t size);
  std::string Read(const std::filesystem::path& file) const;
  std::vector<std::string> Lines(const std::filesystem::path& file) const;  // split on 0x0A
  static std::size_t Count(const std::vector<std::string>& lines, const std::string& text);

  // Every line of every loader file in `folder` is whole: the file ends with
  // its line feed.
  void ExpectWholeLines(const std::filesystem::path& folder) const;

  std::filesystem::path root_;  // the start folder; the basic loader's marker lands here
  std::filesystem::path work_;  // the loaders' working folder
  std::unique_ptr<Child> box_;
};

}  // namespace faults
