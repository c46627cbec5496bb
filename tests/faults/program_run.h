// The suite's real programs as child processes, for the fault tests: each run
// is bounded in time, and may run as another (unprivileged) user, since a
// privileged user writes through read-only files and folders.
#pragma once

#include <chrono>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace faults {

// A user without privileges (nobody), or none when this process cannot
// switch users; a process that cannot switch is already bound by permissions.
struct RunAs {
  unsigned uid;
  unsigned gid;
};
std::optional<RunAs> UnprivilegedUser();

struct Outcome {
  std::optional<int> exit_code;  // nullopt: still running at the limit, then killed
  std::chrono::milliseconds took{};
};

// A started program; killed when the object dies while it still runs.
class Child {
 public:
  static std::unique_ptr<Child> Start(const std::filesystem::path& program,
                                      const std::vector<std::string>& args,
                                      const std::filesystem::path& folder,
                                      std::optional<RunAs> user = std::nullopt);
  ~Child();
  Child(const Child&) = delete;
  Child& operator=(const Child&) = delete;

  // The exit code (128 + signal after a signal), or nullopt when it still
  // runs after `limit`; it is then killed.
  std::optional<int> Wait(std::chrono::milliseconds limit);
  // Asks it to end (SIGTERM), then waits at most `limit`.
  std::optional<int> Stop(std::chrono::milliseconds limit);

 private:
  explicit Child(int pid) : pid_(pid) {}
  int pid_;
  bool ended_ = false;
};

Outcome Run(const std::filesystem::path& program, const std::vector<std::string>& args,
            const std::filesystem::path& folder, std::chrono::milliseconds limit,
            std::optional<RunAs> user = std::nullopt);

// Hands a file or folder to `user` (when there is one), so it can write there.
void GiveTo(const std::filesystem::path& path, std::optional<RunAs> user);

}  // namespace faults
