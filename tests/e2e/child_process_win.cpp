/*
 * Starts a program with CreateProcessA and waits on its process handle. The class keeps just a
 * numeric id, so Start files the handle in g_processes under that id, Wait and the destructor look
 * it up there, and the destructor finally closes it through Forget. g_mutex guards the map, not
 * the waiting, so children can be waited for at the same time.
 */
#include <windows.h>

#include <map>
#include <mutex>

#include "tests/e2e/child_process.h"

namespace e2e {
namespace {

// The process handles behind the ids the class keeps, owned here.
std::mutex g_mutex;
std::map<long, HANDLE> g_processes;

// The handle is used after the lock is released; it stays valid because it is closed in Forget,
// which the owning object calls last.
HANDLE ProcessOf(long pid) {
  std::lock_guard<std::mutex> lock(g_mutex);
  const auto found = g_processes.find(pid);
  return found == g_processes.end() ? nullptr : found->second;
}

void Forget(long pid) {
  std::lock_guard<std::mutex> lock(g_mutex);
  const auto found = g_processes.find(pid);
  if (found == g_processes.end()) return;
  CloseHandle(found->second);
  g_processes.erase(found);
}

// Each argument in double quotes: the loaders' rule keeps blanks inside and
// passes over an empty pair. It has no way to carry a double quote itself.
std::string CommandLine(const std::filesystem::path& program, const std::vector<std::string>& args) {
  std::string line = "\"" + program.string() + "\"";
  for (const auto& arg : args) line += " \"" + arg + "\"";
  return line;
}

}  // namespace

std::unique_ptr<ChildProcess> ChildProcess::Start(const std::filesystem::path& program,
                                                  const std::vector<std::string>& args,
                                                  const std::filesystem::path& folder) {
  // CreateProcessA takes the command line through a non-const pointer, so it needs a writable
  // string that lives through the call.
  std::string line = CommandLine(program, args);
  const std::string application = program.string();
  const std::string dir = folder.string();
  STARTUPINFOA startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION process{};
  // The program is also passed apart from the command line, so Windows need not work out where its
  // name ends. No handles are inherited, and the null environment means this process's own.
  if (!CreateProcessA(application.c_str(), line.data(), nullptr, nullptr, FALSE, 0, nullptr,
                      dir.c_str(), &startup, &process)) {
    return nullptr;
  }
  // Only the process handle is waited on; the thread handle would otherwise stay open.
  CloseHandle(process.hThread);
  const long pid = static_cast<long>(process.dwProcessId);
  {
    std::lock_guard<std::mutex> lock(g_mutex);
    g_processes[pid] = process.hProcess;
  }
  return std::unique_ptr<ChildProcess>(new ChildProcess(pid));
}

ChildProcess::~ChildProcess() {
  if (!ended_) {
    if (const HANDLE process = ProcessOf(pid_)) {
      // 137 is 128 + 9, the code a POSIX shell gives for a process killed by SIGKILL.
      TerminateProcess(process, 137);
      // TerminateProcess only starts the ending; the wait makes sure the child is gone before its
      // handle is closed.
      WaitForSingleObject(process, INFINITE);
    }
  }
  Forget(pid_);
}

std::optional<int> ChildProcess::Wait(std::chrono::milliseconds limit) {
  const HANDLE process = ProcessOf(pid_);
  if (process == nullptr) return std::nullopt;
  if (WaitForSingleObject(process, static_cast<DWORD>(limit.count())) != WAIT_OBJECT_0) {
    TerminateProcess(process, 137);
    WaitForSingleObject(process, INFINITE);
    // The handle stays in the map even now, and the destructor still closes it, but without
    // terminating the process again.
    ended_ = true;
    return std::nullopt;
  }
  ended_ = true;
  DWORD code = 0;
  GetExitCodeProcess(process, &code);
  return static_cast<int>(code);
}

Outcome Run(const std::filesystem::path& program, const std::vector<std::string>& args,
            const std::filesystem::path& folder, std::chrono::milliseconds limit) {
  const auto start = std::chrono::steady_clock::now();
  auto child = ChildProcess::Start(program, args, folder);
  Outcome outcome;
  if (child) outcome.exit_code = child->Wait(limit);
  outcome.took = std::chrono::duration_cast<std::chrono::milliseconds>(
      std::chrono::steady_clock::now() - start);
  return outcome;
}

}  // namespace e2e
