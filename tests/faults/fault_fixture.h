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

using testing_support::kBasicLoader;
using testing_support::kFlashLoader;
inline const std::filesystem::path kBoxProgram = VIRTUAL_BOX_PROGRAM;
inline constexpr auto kRunLimit = testing_support::kLoaderRunLimit;

// A loader run as `user`, when there is one.
inline testing_support::ChildOptions As(std::optional<RunAs> user) { return {user, {}}; }

// Hands a file or folder to `user` (when there is one), so it can write there.
void GiveTo(const std::filesystem::path& path, std::optional<RunAs> user);

class FaultStage : public testing_support::LoaderStage {
 protected:
  void SetUp() override;

  // Starts the virtual box program with these options and points the
  // loaders' library at it. With `expected`, the box compares what it
  // receives with that image and reports "result=match" only for it whole.
  void StartBox(const std::vector<std::string>& options, const std::filesystem::path& expected = {});
  // Stops the box and returns its result lines, one per transfer.
  std::vector<std::string> StopBox();
};

}  // namespace faults
