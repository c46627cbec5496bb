/*
 * Starts a program with fork and execv and waits for it by polling waitpid, so that a wait can be
 * cut off at its limit. The pid links the two halves, and ended_ records that the child has been
 * reaped. Until then the destructor still has to kill and reap it.
 */
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <thread>

#include "tests/e2e/child_process.h"

namespace e2e {

std::unique_ptr<ChildProcess> ChildProcess::Start(const std::filesystem::path& program,
                                                  const std::vector<std::string>& args,
                                                  const std::filesystem::path& folder) {
  // Everything the child needs is prepared before fork: after it, only
  // async-signal-safe calls are allowed in a threaded parent's child.
  const std::string path = program.string();
  const std::string dir = folder.string();
  std::vector<std::string> owned{path};
  owned.insert(owned.end(), args.begin(), args.end());
  std::vector<char*> argv;
  // The pointers are taken once owned has its final size, since growing the vector would move the
  // strings they point into.
  for (auto& arg : owned) argv.push_back(arg.data());
  argv.push_back(nullptr);

  const pid_t pid = fork();
  if (pid < 0) return nullptr;
  if (pid == 0) {
    // The folder is changed first, so a relative program path is looked up from the child's
    // folder.
    if (chdir(dir.c_str()) == 0) execv(path.c_str(), argv.data());
    // _exit skips the exit handlers and stdio buffers copied from the parent. A failed start thus
    // shows up in Wait as exit code 127.
    _exit(127);
  }
  return std::unique_ptr<ChildProcess>(new ChildProcess(pid));
}

ChildProcess::~ChildProcess() {
  if (ended_) return;
  kill(static_cast<pid_t>(pid_), SIGKILL);
  waitpid(static_cast<pid_t>(pid_), nullptr, 0);
}

std::optional<int> ChildProcess::Wait(std::chrono::milliseconds limit) {
  const auto end = std::chrono::steady_clock::now() + limit;
  int status = 0;
  while (waitpid(static_cast<pid_t>(pid_), &status, WNOHANG) == 0) {
    if (std::chrono::steady_clock::now() >= end) {
      kill(static_cast<pid_t>(pid_), SIGKILL);
      waitpid(static_cast<pid_t>(pid_), nullptr, 0);
      // The pid has been reaped and may be given to another process, so the destructor must not
      // signal it.
      ended_ = true;
      return std::nullopt;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  ended_ = true;
  if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
  return WEXITSTATUS(status);
}

Outcome Run(const std::filesystem::path& program, const std::vector<std::string>& args,
            const std::filesystem::path& folder, std::chrono::milliseconds limit) {
  const auto start = std::chrono::steady_clock::now();
  auto child = ChildProcess::Start(program, args, folder);
  Outcome outcome;
  // If fork failed, exit_code stays nullopt, the same as after the time limit.
  if (child) outcome.exit_code = child->Wait(limit);
  outcome.took = std::chrono::duration_cast<std::chrono::milliseconds>(
      std::chrono::steady_clock::now() - start);
  return outcome;
}

}  // namespace e2e
