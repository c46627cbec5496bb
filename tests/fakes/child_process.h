// The suite's programs started as child processes by the tests: each in a
// folder of its own, bounded in time, killed if still running when the object
// dies. On POSIX a child leads a process group of its own, so that ending it
// also ends what it started (a script's loader) and nothing outlives a test;
// it may run as another, unprivileged user, since a privileged one writes
// through read-only files and folders.
//
// The child's stdin and stdout are the null device (nothing here reads them);
// its stderr is this process's unless a file is named for it.
#pragma once

#include <chrono>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace testing_support {

struct RunAs {
  unsigned uid;
  unsigned gid;
};
// A user without privileges (nobody), or none when this process cannot
// switch users (never on Windows); such a process is already bound by
// permissions.
std::optional<RunAs> UnprivilegedUser();

struct ChildOptions {
  std::optional<RunAs> user;
  std::filesystem::path error_file;  // the child's stderr, when not empty
};

class ChildProcess {
 public:
  // Nothing when the program could not be started.
  static std::unique_ptr<ChildProcess> Start(const std::filesystem::path& program,
                                             const std::vector<std::string>& args,
                                             const std::filesystem::path& folder,
                                             const ChildOptions& options = {});
  ~ChildProcess();
  ChildProcess(const ChildProcess&) = delete;
  ChildProcess& operator=(const ChildProcess&) = delete;

  // The exit code (128 + signal number after a signal), or nothing when the
  // child still runs after `limit`; it is then killed. Once it has ended,
  // every further call tells the same.
  std::optional<int> Wait(std::chrono::milliseconds limit);
  // Asks it to end (SIGTERM; Windows has no such request and ends it), then
  // waits at most `limit`.
  std::optional<int> Stop(std::chrono::milliseconds limit);

 private:
  explicit ChildProcess(long pid) : pid_(pid) {}
  long pid_;
  bool ended_ = false;
  std::optional<int> exit_code_;
};

struct Outcome {
  std::optional<int> exit_code;  // nothing: not started, or killed at the limit
  std::chrono::milliseconds took{};
};

// Sets a variable of this process's environment, which every child started
// after it inherits (where the loaders' library finds the virtual box).
void SetEnvironment(const std::string& name, const std::string& value);

// Starts the program, waits at most `limit` and tells how it ended.
Outcome RunProgram(const std::filesystem::path& program, const std::vector<std::string>& args,
                   const std::filesystem::path& folder, std::chrono::milliseconds limit,
                   const ChildOptions& options = {});

}  // namespace testing_support
