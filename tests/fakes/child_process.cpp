/*
 * Runs one program from start to end through ChildProcess and measures how long that took.
 */
#include "tests/fakes/child_process.h"

namespace testing_support {

Outcome RunProgram(const std::filesystem::path& program, const std::vector<std::string>& args,
                   const std::filesystem::path& folder, std::chrono::milliseconds limit,
                   const ChildOptions& options) {
  const auto start = std::chrono::steady_clock::now();
  auto child = ChildProcess::Start(program, args, folder, options);
  Outcome outcome;
  if (child) outcome.exit_code = child->Wait(limit);
  // Taken after Wait, so the time also covers killing and reaping a child that reached the limit.
  outcome.took =
      std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start);
  return outcome;
}

}  // namespace testing_support
