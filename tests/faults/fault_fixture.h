// A fault test's stage: the loaders' stage with the virtual box program
// serving on a free port, and loaders that may run unprivileged.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "tests/fakes/loader_stage.h"

namespace faults {

using testing_support::ChildProcess;
using testing_support::RunAs;
using testing_support::UnprivilegedUser;

inline const std::filesystem::path kFlashLoader = FLASH_LOADER_PROGRAM;
inline const std::filesystem::path kBasicLoader = FLASH_LOADER_BASIC_PROGRAM;
inline const std::filesystem::path kBoxProgram = VIRTUAL_BOX_PROGRAM;
inline constexpr auto kRunLimit = testing_support::kLoaderRunLimit;

// A loader run as `user`, when there is one.
inline testing_support::ChildOptions As(std::optional<RunAs> user) { return {user, {}}; }

// The copy of a loader that `user` runs; the test fails, naming the folder,
// when the user could still not reach it.
std::filesystem::path ProgramFor(const std::filesystem::path& program, const RunAs& user);

// The first folder on the way to `path` that users other than its owner may
// not pass through, or nothing.
std::optional<std::filesystem::path> ClosedToOthers(const std::filesystem::path& path);

// Hands a file or folder to `user` (when there is one), so it can write there.
void GiveTo(const std::filesystem::path& path, std::optional<RunAs> user);

class FaultStage : public testing_support::LoaderStage {
 protected:
  void SetUp() override;

  // A loader run as another user starts from a copy in a scratch folder that
  // user may enter, with the library it binds beside it: the build may lie
  // where only its owner passes (a home folder of mode 700, root's own).
  void RunLoader(const std::filesystem::path& program, const std::vector<std::string>& args,
                 const testing_support::ChildOptions& options = {},
                 std::chrono::milliseconds limit = kRunLimit);

  // Starts the virtual box program with these options and points the
  // loaders' library at it. With `expected`, the box compares what it
  // receives with that image and reports "result=match" only for it whole.
  void StartBox(const std::vector<std::string>& options, const std::filesystem::path& expected = {});
  // Stops the box and returns its result lines, one per transfer.
  std::vector<std::string> StopBox();
};

}  // namespace faults
