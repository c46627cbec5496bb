/*
 * Runs the signing tool as a child process and gathers its output, its exit code and, when asked,
 * one file it made. Run stages the inputs in a private folder, starts the program with both output
 * streams on one pipe, drains that pipe up to a deadline, then reaps the child and reads the
 * result. Small owner classes release the descriptors, the folder and the spawn actions on every
 * way out, exceptions included.
 */
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>

#include "package_update/osslsigncode.h"

extern char** environ;

namespace package {
namespace {

namespace fs = std::filesystem;

// The tool says what went wrong in its first lines; more is not kept.
constexpr std::size_t kOutputKept = 64 * 1024;

// Owns one descriptor, with -1 for none. Close may be called early; the destructor then finds -1
// and does not close the number again.
class Fd {
 public:
  explicit Fd(int fd = -1) : fd_(fd) {}
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  ~Fd() { Close(); }
  int get() const { return fd_; }
  void Close() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
  }

 private:
  int fd_;
};

// A folder only this user may enter, removed with everything in it.
class PrivateFolder {
 public:
  PrivateFolder() {
    // mkdtemp writes the chosen name over the X characters, so it needs a string it may change.
    std::string pattern = (fs::temp_directory_path() / "package_update.XXXXXX").string();
    if (!::mkdtemp(pattern.data()))
      throw std::runtime_error("cannot make a temporary folder for osslsigncode");
    path_ = pattern;
  }
  PrivateFolder(const PrivateFolder&) = delete;
  PrivateFolder& operator=(const PrivateFolder&) = delete;
  ~PrivateFolder() {
    // A destructor must not throw, so a failed removal is passed over.
    std::error_code ignored;
    fs::remove_all(path_, ignored);
  }
  const fs::path& path() const { return path_; }

 private:
  fs::path path_;
};

class SpawnActions {
 public:
  SpawnActions() { posix_spawn_file_actions_init(&actions_); }
  SpawnActions(const SpawnActions&) = delete;
  SpawnActions& operator=(const SpawnActions&) = delete;
  ~SpawnActions() { posix_spawn_file_actions_destroy(&actions_); }
  posix_spawn_file_actions_t* get() { return &actions_; }

 private:
  posix_spawn_file_actions_t actions_;
};

void WriteStaged(const fs::path& file, const std::string& bytes) {
  std::ofstream out(file, std::ios::binary);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  // Flushing here brings out a write error, such as a full disk, before the tool is started on a
  // cut file.
  if (!out.flush()) throw std::runtime_error("cannot write " + file.string() + " for osslsigncode");
}

std::optional<std::string> ReadBack(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  // No file gives nullopt, which stays distinct from a file that is there but empty.
  if (!in) return std::nullopt;
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// Reads the child's output until it closes it or the time is up.
bool Drain(int fd, std::chrono::steady_clock::time_point deadline, std::string& output) {
  char buffer[4096];
  for (;;) {
    // Worked out anew on each turn, so a child that keeps printing, or a signal, cannot stretch
    // the time limit.
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) return false;
    pollfd wanted{fd, POLLIN, 0};
    const int ready = ::poll(&wanted, 1, static_cast<int>(left.count()));
    if (ready < 0 && errno == EINTR) continue;
    if (ready <= 0) return false;
    const ssize_t got = ::read(fd, buffer, sizeof buffer);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) return true;
    // Output past the cap is still read and dropped, or the child would block on a full pipe. With
    // 65000 bytes held and 4096 read, 536 are added.
    if (output.size() < kOutputKept)
      output.append(buffer,
                    std::min<std::size_t>(static_cast<std::size_t>(got), kOutputKept - output.size()));
  }
}

// A child ended by a signal gives 128 plus the signal number, as in a shell: SIGKILL gives 137.
int WaitFor(pid_t child) {
  int status = 0;
  while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
  }
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + (WIFSIGNALED(status) ? WTERMSIG(status) : 0);
}

}  // namespace

ToolOutcome Osslsigncode::Run(const ToolRun& run) {
  ToolOutcome outcome;
  PrivateFolder folder;
  for (const auto& [name, bytes] : run.staged) WriteStaged(folder.path() / name, bytes);

  std::vector<std::string> words{program_};
  for (const auto& argument : run.arguments)
    words.push_back(argument.staged ? (folder.path() / argument.text).string() : argument.text);
  std::vector<char*> argv;
  // These pointers lead into words, which must not change until the child is started.
  for (auto& word : words) argv.push_back(word.data());
  argv.push_back(nullptr);

  int ends[2];
  // O_CLOEXEC keeps the original pipe ends out of the child; the copies made as 1 and 2 stay open
  // there.
  if (::pipe2(ends, O_CLOEXEC) != 0) throw std::runtime_error("cannot make a pipe for osslsigncode");
  Fd reader(ends[0]), writer(ends[1]);
  SpawnActions actions;
  // Reading standard input gives end of file at once instead of waiting for someone to type.
  posix_spawn_file_actions_addopen(actions.get(), 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_adddup2(actions.get(), writer.get(), 1);
  posix_spawn_file_actions_adddup2(actions.get(), writer.get(), 2);
  pid_t child = 0;
  if (::posix_spawnp(&child, program_.c_str(), actions.get(), nullptr, argv.data(), environ) != 0) {
    outcome.ended = ToolOutcome::Ended::NotStarted;
    return outcome;
  }
  // While this process holds a write end, the pipe has no end of file and Drain would run to the
  // deadline.
  writer.Close();
  const bool ended = Drain(reader.get(), std::chrono::steady_clock::now() + run.limit, outcome.output);
  // The kill must come before WaitFor, which has no time limit of its own.
  if (!ended) {
    ::kill(child, SIGKILL);
    outcome.ended = ToolOutcome::Ended::TimedOut;
  }
  outcome.exit_code = WaitFor(child);
  if (ended && !run.result.empty()) outcome.result = ReadBack(folder.path() / run.result);
  return outcome;
}

}  // namespace package
