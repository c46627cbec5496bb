/*
 * Starts a program in a process group of its own and reaps it through its pid under a time limit.
 * Run is Start followed by Wait. The forked side lives in ExecChild, which leaves through execv or
 * _exit and so never returns into the test's code. Wait sets ended_ once the child is reaped,
 * which tells the destructor that nothing is left to kill or wait for.
 */
#include "tests/faults/program_run.h"

#include <fcntl.h>
#include <grp.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <thread>

namespace faults {
namespace {

constexpr unsigned kNobody = 65534;

[[noreturn]] void ExecChild(const std::filesystem::path& program,
                            const std::vector<std::string>& args,
                            const std::filesystem::path& folder, std::optional<RunAs> user) {
  // argv holds bare pointers into these strings, so they are taken only once texts has its final
  // size; growing it later could move the strings.
  std::vector<std::string> texts{program.string()};
  texts.insert(texts.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (auto& text : texts) argv.push_back(text.data());
  argv.push_back(nullptr);
  const int null = open("/dev/null", O_RDWR);
  if (null >= 0) {
    dup2(null, STDIN_FILENO);
    dup2(null, STDOUT_FILENO);
  }
  // A group of its own, so that ending it also ends what it started (a
  // script's loader) and nothing outlives the test.
  setpgid(0, 0);
  if (chdir(folder.c_str()) != 0) _exit(126);
  // The order counts: dropping the groups and setting the gid need root's rights, which setuid
  // gives up.
  if (user && (setgroups(0, nullptr) != 0 || setgid(user->gid) != 0 || setuid(user->uid) != 0)) {
    _exit(125);
  }
  // No PATH search happens here, and a relative program path is resolved from `folder`, since
  // chdir came first.
  execv(argv[0], argv.data());
  _exit(127);
}

// Exit code 3 stays 3, while death by SIGKILL (9) becomes 137.
int Decode(int status) {
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

}  // namespace

std::optional<RunAs> UnprivilegedUser() {
  if (geteuid() != 0) return std::nullopt;
  return RunAs{kNobody, kNobody};
}

std::unique_ptr<Child> Child::Start(const std::filesystem::path& program,
                                    const std::vector<std::string>& args,
                                    const std::filesystem::path& folder,
                                    std::optional<RunAs> user) {
  const pid_t pid = fork();
  if (pid < 0) return nullptr;
  if (pid == 0) ExecChild(program, args, folder, user);
  return std::unique_ptr<Child>(new Child(pid));
}

Child::~Child() {
  if (ended_) return;
  kill(-pid_, SIGKILL);
  int status = 0;
  waitpid(pid_, &status, 0);
}

std::optional<int> Child::Wait(std::chrono::milliseconds limit) {
  const auto end = std::chrono::steady_clock::now() + limit;
  for (;;) {
    int status = 0;
    const pid_t done = waitpid(pid_, &status, WNOHANG);
    if (done == pid_) {
      ended_ = true;
      kill(-pid_, SIGKILL);  // whatever it left running in its group
      return Decode(status);
    }
    // Checked after the poll, so even a limit of zero notices a child that has already ended.
    if (std::chrono::steady_clock::now() >= end) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  // SIGKILL cannot be caught, so the waitpid below may block without a limit of its own.
  kill(-pid_, SIGKILL);
  int status = 0;
  waitpid(pid_, &status, 0);
  ended_ = true;
  return std::nullopt;
}

std::optional<int> Child::Stop(std::chrono::milliseconds limit) {
  // Only the program itself gets SIGTERM; the rest of its group is killed in Wait.
  if (!ended_) kill(pid_, SIGTERM);
  return Wait(limit);
}

Outcome Run(const std::filesystem::path& program, const std::vector<std::string>& args,
            const std::filesystem::path& folder, std::chrono::milliseconds limit,
            std::optional<RunAs> user) {
  const auto start = std::chrono::steady_clock::now();
  Outcome outcome;
  auto child = Child::Start(program, args, folder, user);
  // Without a child the outcome keeps its defaults: no exit code and a time of zero.
  if (!child) return outcome;
  outcome.exit_code = child->Wait(limit);
  outcome.took = std::chrono::duration_cast<std::chrono::milliseconds>(
      std::chrono::steady_clock::now() - start);
  return outcome;
}

void GiveTo(const std::filesystem::path& path, std::optional<RunAs> user) {
  if (user && chown(path.c_str(), user->uid, user->gid) != 0) {
    throw std::filesystem::filesystem_error("cannot hand over", path,
                                            std::error_code(errno, std::generic_category()));
  }
}

}  // namespace faults
