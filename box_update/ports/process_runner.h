// Starts an update script as a child process.
//
// Blocking: with `wait` set, Run returns only when the process has ended, with
// no time limit. While it waits, an adapter keeps the window alive by running
// the toolkit's event loop nested inside Run (a local QEventLoop on a
// QProcess's finished signal; a MsgWaitForMultipleObjects loop that dispatches
// messages on Windows). Handlers called from that nested loop find
// TForm1::UpdateUnderWay() true: TForm1 then ignores input and queues device
// notifications, handling them in order after Run has returned. Without
// `wait`, Run returns once the process has started.
//
// Failures: Run answers false when the process could not be started; it never
// throws. The process's exit code is not reported, since nobody uses it.
//
// Stop ends the script that Run is waiting for together with every process it
// started (on Linux the script's own process group, on Windows the job object
// the script was put in when it was created), so no loader outlives it; Run
// then returns as after any script. It is called from the nested loop, while
// Run waits. Blocking: at most about a second, while the processes end.
// Failures: false when no script was running or it could not be ended.
#pragma once

#include <filesystem>

namespace box_update {

struct ProcessRequest {
  std::filesystem::path script;          // file name, relative to `working_folder`
  std::filesystem::path working_folder;  // the process's working directory
  bool wait = true;                      // block until the process has ended
  bool minimise = true;                  // start its console window minimised
};

class ProcessRunner {
 public:
  virtual ~ProcessRunner() = default;
  virtual bool Run(const ProcessRequest& request) = 0;
  virtual bool Stop() = 0;
};

}  // namespace box_update
