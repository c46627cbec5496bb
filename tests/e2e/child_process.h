// A program started in a folder of its own, for the end-to-end tests. The
// child inherits this process's environment. Killed if still running when
// the object dies.
#pragma once

#include <chrono>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace e2e {

class ChildProcess {
 public:
  static std::unique_ptr<ChildProcess> Start(const std::filesystem::path& program,
                                             const std::vector<std::string>& args,
                                             const std::filesystem::path& folder);
  ~ChildProcess();
  ChildProcess(const ChildProcess&) = delete;
  ChildProcess& operator=(const ChildProcess&) = delete;

  // The exit code (128 + signal number after a signal), or nullopt if the
  // child is still running after `limit`; it is then killed.
  std::optional<int> Wait(std::chrono::milliseconds limit);

 private:
  explicit ChildProcess(long pid) : pid_(pid) {}
  long pid_;
  bool ended_ = false;
};

struct Outcome {
  std::optional<int> exit_code;  // nullopt: killed at the time limit
  std::chrono::milliseconds took{};
};

// Starts the program, waits at most `limit` and tells how it ended.
Outcome Run(const std::filesystem::path& program, const std::vector<std::string>& args,
            const std::filesystem::path& folder, std::chrono::milliseconds limit);

}  // namespace e2e
