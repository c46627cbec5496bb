// Update scripts started with CreateProcessW, the window kept alive meanwhile.
#pragma once

#include "box_update/ports/process_runner.h"

namespace box_update::win32 {

class WindowsProcessRunner final : public ProcessRunner {
 public:
  // The script is the application name (the system hands a .bat to its
  // command interpreter, in a console of its own), the command line is empty.
  // A waited-for script starts suspended and is put in a job object of its
  // own before it runs, so the loaders it starts are in the job too; the job
  // kills what is left of it when it is closed, at the latest when the
  // window's process ends. While it waits, Run dispatches the thread's
  // messages, so the window repaints; the window refuses input meanwhile
  // (UpdateView::SetUpdateUnderWay).
  bool Run(const ProcessRequest& request) override;
  // Terminates the running script's job.
  bool Stop() override;

 private:
  void* job_ = nullptr;  // the running script's job; null when none runs
};

}  // namespace box_update::win32
