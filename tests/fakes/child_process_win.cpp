/*
 * Starts child processes on Windows with the null device as input and output, then waits for them
 * or ends them. The class itself keeps a process id; the handle behind it sits in a map under a
 * mutex, entered by Start and closed by the destructor. Start quotes the command line, opens the
 * streams as inheritable handles and names them in an explicit list. Stop terminates the child and
 * then goes through Wait, which records the end and the exit code so that later calls need no
 * handle.
 */
#include <windows.h>

#include <cstdlib>
#include <map>
#include <mutex>
#include <vector>

#include "platform/handle_win.h"
#include "tests/fakes/child_process.h"

namespace testing_support {
namespace {

// The process handles behind the ids the class keeps, owned here.
std::mutex g_mutex;
std::map<long, HANDLE> g_processes;

// The handle is lent: the map still owns it until Forget closes it. Null for an id that is not in
// the map.
HANDLE ProcessOf(long pid) {
  std::lock_guard<std::mutex> lock(g_mutex);
  const auto found = g_processes.find(pid);
  return found == g_processes.end() ? nullptr : found->second;
}

// Closes and erases under one lock, so ProcessOf can't find a handle that is already closed. An
// unknown id is ignored.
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
  // Program a.exe with the arguments x y and an empty one gives "a.exe" "x y" "".
  std::string line = "\"" + program.string() + "\"";
  for (const auto& arg : args) line += " \"" + arg + "\"";
  return line;
}

// A handle the child inherits as one of its standard streams; closed here
// once the child has its own.
platform::OwnedHandle OpenStreamFile(const char* name, DWORD access, DWORD disposition) {
  // TRUE makes the handle inheritable, which the handle list in InheritOnly requires of its
  // entries.
  SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
  return platform::OwnedHandle(CreateFileA(name, access, FILE_SHARE_READ | FILE_SHARE_WRITE, &inherit,
                                           disposition, FILE_ATTRIBUTE_NORMAL, nullptr));
}

// The child inherits its three standard handles and nothing else: a socket
// or file this process holds stays out of it.
class InheritOnly {
 public:
  explicit InheritOnly(std::vector<HANDLE> handles) : handles_(std::move(handles)) {
    SIZE_T size = 0;
    // This call is meant to fail: with no buffer it just stores the needed size.
    InitializeProcThreadAttributeList(nullptr, 1, 0, &size);
    buffer_.resize(size);
    list_ = reinterpret_cast<LPPROC_THREAD_ATTRIBUTE_LIST>(buffer_.data());
    // The list keeps a pointer to the handle array, not a copy, so handles_ has to live as long as
    // the list does.
    ready_ = InitializeProcThreadAttributeList(list_, 1, 0, &size) &&
             UpdateProcThreadAttribute(list_, 0, PROC_THREAD_ATTRIBUTE_HANDLE_LIST, handles_.data(),
                                       handles_.size() * sizeof(HANDLE), nullptr, nullptr);
  }
  ~InheritOnly() {
    if (list_ != nullptr) DeleteProcThreadAttributeList(list_);
  }
  // A copy would point into the other object's buffer and delete the same list twice.
  InheritOnly(const InheritOnly&) = delete;
  InheritOnly& operator=(const InheritOnly&) = delete;
  LPPROC_THREAD_ATTRIBUTE_LIST get() const { return ready_ ? list_ : nullptr; }

 private:
  std::vector<HANDLE> handles_;
  std::vector<char> buffer_;
  LPPROC_THREAD_ATTRIBUTE_LIST list_ = nullptr;
  bool ready_ = false;
};

}  // namespace

void SetEnvironment(const std::string& name, const std::string& value) {
  // Changes this process's own environment, which children started later inherit because Start
  // passes no block of its own. An empty value removes the variable.
  _putenv_s(name.c_str(), value.c_str());
}

std::optional<RunAs> UnprivilegedUser() { return std::nullopt; }

std::unique_ptr<ChildProcess> ChildProcess::Start(const std::filesystem::path& program,
                                                  const std::vector<std::string>& args,
                                                  const std::filesystem::path& folder,
                                                  const ChildOptions& options) {
  std::string line = CommandLine(program, args);
  const std::string application = program.string();
  const std::string dir = folder.string();
  const bool own_error_file = !options.error_file.empty();
  const platform::OwnedHandle input = OpenStreamFile("NUL", GENERIC_READ, OPEN_EXISTING);
  const platform::OwnedHandle output = OpenStreamFile("NUL", GENERIC_WRITE, OPEN_EXISTING);
  // A named error file is created or emptied; otherwise this is the null device, held ready as a
  // fallback.
  const platform::OwnedHandle error_file =
      OpenStreamFile(own_error_file ? options.error_file.string().c_str() : "NUL", GENERIC_WRITE,
                     own_error_file ? CREATE_ALWAYS : OPEN_EXISTING);
  HANDLE error = own_error_file ? error_file.get() : GetStdHandle(STD_ERROR_HANDLE);
  // Our own stderr may not be inheritable yet, so the flag is set on it; the call fails when there
  // is no valid handle.
  if (!own_error_file && !SetHandleInformation(error, HANDLE_FLAG_INHERIT, HANDLE_FLAG_INHERIT)) {
    error = error_file.get();  // no stderr of our own to share: the null device
  }
  const InheritOnly inherit({input.get(), output.get(), error});
  if (inherit.get() == nullptr) return nullptr;
  STARTUPINFOEXA startup{};
  startup.StartupInfo.cb = sizeof startup;
  startup.StartupInfo.dwFlags = STARTF_USESTDHANDLES;
  startup.StartupInfo.hStdInput = input.get();
  startup.StartupInfo.hStdOutput = output.get();
  startup.StartupInfo.hStdError = error;
  startup.lpAttributeList = inherit.get();
  PROCESS_INFORMATION process{};
  // Inheritance must be on for the handle list to work, and the extended flag makes Windows read
  // the list at all.
  if (!CreateProcessA(application.c_str(), line.data(), nullptr, nullptr, TRUE, EXTENDED_STARTUPINFO_PRESENT,
                      nullptr, dir.c_str(), &startup.StartupInfo, &process)) {
    return nullptr;
  }
  CloseHandle(process.hThread);
  const long pid = static_cast<long>(process.dwProcessId);
  {
    std::lock_guard<std::mutex> lock(g_mutex);
    // While this handle is open Windows does not give the id to another process, so the key stays
    // unique.
    g_processes[pid] = process.hProcess;
  }
  return std::unique_ptr<ChildProcess>(new ChildProcess(pid));
}

ChildProcess::~ChildProcess() {
  if (!ended_) {
    if (const HANDLE process = ProcessOf(pid_)) {
      TerminateProcess(process, 137);
      // Termination only begins with the call above; waiting makes sure the child is gone before
      // the handle is closed.
      WaitForSingleObject(process, INFINITE);
    }
  }
  Forget(pid_);
}

std::optional<int> ChildProcess::Wait(std::chrono::milliseconds limit) {
  if (ended_) return exit_code_;
  const HANDLE process = ProcessOf(pid_);
  if (process == nullptr) return std::nullopt;
  // A child still running at the limit is killed and yields no exit code, which tells a timeout
  // from a normal end.
  if (WaitForSingleObject(process, static_cast<DWORD>(limit.count())) != WAIT_OBJECT_0) {
    TerminateProcess(process, 137);
    WaitForSingleObject(process, INFINITE);
    ended_ = true;
    return std::nullopt;
  }
  ended_ = true;
  DWORD code = 0;
  GetExitCodeProcess(process, &code);
  exit_code_ = static_cast<int>(code);
  return exit_code_;
}

std::optional<int> ChildProcess::Stop(std::chrono::milliseconds limit) {
  if (!ended_) {
    // A child ended here reports 143 through Wait; one that had already exited keeps its own code.
    if (const HANDLE process = ProcessOf(pid_)) TerminateProcess(process, 143);
  }
  return Wait(limit);
}

}  // namespace testing_support
