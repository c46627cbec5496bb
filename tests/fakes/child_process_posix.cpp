/*
 * Starts each child with fork and execv in a process group of its own and ends it by signalling
 * the whole group. Prepared gathers strings and pointers in the parent, and ExecChild uses them
 * after the fork to set up streams, group, folder and user. Wait is where a child's end is
 * normally noticed: it reaps the child, clears its group and keeps the exit code for later calls.
 * Stop only adds a request to end before it.
 */
#include <fcntl.h>
#include <grp.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <thread>

#include "tests/fakes/child_process.h"

namespace testing_support {
namespace {

constexpr unsigned kNobody = 65534;

// Everything the child needs, prepared before fork: after it, a threaded
// parent's child may make only async-signal-safe calls.
struct Prepared {
  Prepared(const std::filesystem::path& program, const std::vector<std::string>& args,
           const std::filesystem::path& folder, const ChildOptions& options)
      : texts{program.string()},
        dir(folder.string()),
        error_file(options.error_file.string()),
        user(options.user) {
    texts.insert(texts.end(), args.begin(), args.end());
    // argv points into the strings of texts, so texts must be complete by now and the object must
    // not be copied afterwards.
    for (auto& text : texts) argv.push_back(text.data());
    argv.push_back(nullptr);
  }
  std::vector<std::string> texts;
  std::vector<char*> argv;
  std::string dir;
  std::string error_file;
  std::optional<RunAs> user;
};

void Redirect(const char* file, int flags, int target) {
  const int fd = open(file, flags, 0644);
  // If the file cannot be opened, the child keeps the stream it inherited.
  if (fd < 0) return;
  dup2(fd, target);
  close(fd);
}

// The error file is opened before the folder and user change, so a relative name counts from the
// parent's folder and the parent's rights apply. Exit codes 125, 126 and 127 tell which step
// failed: switching user, entering the folder or starting the program.
[[noreturn]] void ExecChild(const Prepared& child) {
  Redirect("/dev/null", O_RDONLY, STDIN_FILENO);
  Redirect("/dev/null", O_WRONLY, STDOUT_FILENO);
  if (!child.error_file.empty()) {
    Redirect(child.error_file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, STDERR_FILENO);
  }
  setpgid(0, 0);
  if (chdir(child.dir.c_str()) != 0) _exit(126);
  const auto& user = child.user;
  // The user id goes last: once it is given up, the process may no longer change its groups.
  if (user && (setgroups(0, nullptr) != 0 || setgid(user->gid) != 0 || setuid(user->uid) != 0)) {
    _exit(125);
  }
  execv(child.argv[0], child.argv.data());
  _exit(127);
}

// A child ended by SIGTERM, signal 15, gives 143.
int Decode(int status) { return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status); }

}  // namespace

void SetEnvironment(const std::string& name, const std::string& value) {
  setenv(name.c_str(), value.c_str(), 1);
}

std::optional<RunAs> UnprivilegedUser() {
  // Only root may switch a child to another user here.
  if (geteuid() != 0) return std::nullopt;
  return RunAs{kNobody, kNobody};
}

std::unique_ptr<ChildProcess> ChildProcess::Start(const std::filesystem::path& program,
                                                  const std::vector<std::string>& args,
                                                  const std::filesystem::path& folder,
                                                  const ChildOptions& options) {
  const Prepared prepared(program, args, folder, options);
  const pid_t pid = fork();
  if (pid < 0) return nullptr;
  if (pid == 0) ExecChild(prepared);
  // Also from this side, so that the group exists before any kill of it.
  setpgid(pid, pid);
  return std::unique_ptr<ChildProcess>(new ChildProcess(pid));
}

ChildProcess::~ChildProcess() {
  if (ended_) return;
  const auto pid = static_cast<pid_t>(pid_);
  // A negative pid addresses the process group, so programs the child started are killed with it.
  kill(-pid, SIGKILL);
  waitpid(pid, nullptr, 0);
}

std::optional<int> ChildProcess::Wait(std::chrono::milliseconds limit) {
  // After a kill at the limit exit_code_ was left empty, so later calls return nothing again.
  if (ended_) return exit_code_;
  const auto pid = static_cast<pid_t>(pid_);
  const auto end = std::chrono::steady_clock::now() + limit;
  for (;;) {
    int status = 0;
    if (waitpid(pid, &status, WNOHANG) == pid) {
      ended_ = true;
      kill(-pid, SIGKILL);  // whatever it left running in its group
      exit_code_ = Decode(status);
      return exit_code_;
    }
    // Checked after the poll, so even a limit of zero looks at the child once.
    if (std::chrono::steady_clock::now() >= end) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  kill(-pid, SIGKILL);
  waitpid(pid, nullptr, 0);
  ended_ = true;
  return std::nullopt;
}

std::optional<int> ChildProcess::Stop(std::chrono::milliseconds limit) {
  // Only the child itself is asked to end; whatever remains of its group is killed in Wait,
  // whether the child ends in time or not.
  if (!ended_) kill(static_cast<pid_t>(pid_), SIGTERM);
  return Wait(limit);
}

}  // namespace testing_support
