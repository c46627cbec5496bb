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
#pragma once

#include <filesystem>

namespace box_update {

struct ProcessRequest {
  std::filesystem::path script;             // file name, relative to `working_folder`
  std::filesystem::path working_folder;     // the process's working directory
  bool wait = true;                         // block until the process has ended
  bool minimise = true;                     // start its console window minimised
};

class ProcessRunner {
 public:
  virtual ~ProcessRunner() = default;
  virtual bool Run(const ProcessRequest& request) = 0;
};

}  // namespace box_update
