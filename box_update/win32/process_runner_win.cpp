#include "box_update/win32/process_runner_win.h"

#include <windows.h>

#include <string>

#include "platform/handle_win.h"

namespace box_update::win32 {
namespace {

// Waits for the process to end while the thread's messages go on being
// dispatched; a WM_QUIT that comes meanwhile is put back for the main loop.
// The queue is emptied before each wait, and the wait also wakes for input
// that was already queued, so no message sits unseen until the script ends.
void WaitDispatching(HANDLE process) {
  bool quit = false;
  int exit_code = 0;
  for (;;) {
    MSG message;
    while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
      if (message.message == WM_QUIT) {
        quit = true;
        exit_code = static_cast<int>(message.wParam);
        continue;
      }
      // Tab, the arrow keys and mnemonics (Alt+S for Stop) work meanwhile too.
      const HWND window = message.hwnd != nullptr ? GetAncestor(message.hwnd, GA_ROOT) : nullptr;
      if (window != nullptr && IsDialogMessageW(window, &message)) continue;
      TranslateMessage(&message);
      DispatchMessageW(&message);
    }
    const DWORD woke = MsgWaitForMultipleObjectsEx(1, &process, INFINITE, QS_ALLINPUT, MWMO_INPUTAVAILABLE);
    if (woke != WAIT_OBJECT_0 + 1) break;  // ended, or the wait itself failed
  }
  if (quit) PostQuitMessage(exit_code);
}

// A job whose processes all end when its last handle is closed.
HANDLE KillOnCloseJob() {
  HANDLE job = CreateJobObjectA(nullptr, nullptr);
  if (job == nullptr) return nullptr;
  JOBOBJECT_EXTENDED_LIMIT_INFORMATION limits{};
  limits.BasicLimitInformation.LimitFlags = JOB_OBJECT_LIMIT_KILL_ON_JOB_CLOSE;
  if (!SetInformationJobObject(job, JobObjectExtendedLimitInformation, &limits, sizeof limits)) {
    CloseHandle(job);
    return nullptr;
  }
  return job;
}

}  // namespace

bool WindowsProcessRunner::Run(const ProcessRequest& request) {
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESHOWWINDOW | STARTF_FORCEONFEEDBACK;
  startup.wShowWindow = static_cast<WORD>(request.minimise ? SW_MINIMIZE : SW_SHOWNORMAL);
  PROCESS_INFORMATION process{};
  // The wide forms: the update's folder may be named in letters that the
  // ANSI code page cannot hold.
  const std::wstring application = request.script.native();
  const std::wstring folder = request.working_folder.native();
  wchar_t command_line[1] = {L'\0'};
  const DWORD flags = NORMAL_PRIORITY_CLASS | (request.wait ? CREATE_SUSPENDED : 0);
  if (!CreateProcessW(application.c_str(), command_line, nullptr, nullptr, FALSE, flags, nullptr,
                      folder.empty() ? nullptr : folder.c_str(), &startup, &process)) {
    return false;
  }
  const platform::OwnedHandle process_handle(process.hProcess);
  const platform::OwnedHandle thread_handle(process.hThread);
  if (!request.wait) return true;
  // Without a job the script still runs; it only cannot be stopped as a whole.
  const platform::OwnedHandle job(KillOnCloseJob());
  if (job.valid() && AssignProcessToJobObject(job.get(), process.hProcess)) {
    job_ = job.get();
  }
  ResumeThread(process.hThread);
  WaitForInputIdle(process.hProcess, INFINITE);
  WaitDispatching(process.hProcess);
  job_ = nullptr;
  return true;  // closing the job ends whatever the script left running
}

bool WindowsProcessRunner::Stop() {
  return job_ != nullptr && TerminateJobObject(static_cast<HANDLE>(job_), 1) != 0;
}

}  // namespace box_update::win32
