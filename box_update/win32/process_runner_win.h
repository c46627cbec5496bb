// Update scripts started with CreateProcessA, the window kept alive meanwhile.
#pragma once

#include "box_update/ports/process_runner.h"

namespace box_update::win32 {

class WindowsProcessRunner final : public ProcessRunner {
 public:
  // The script is the application name (the system hands a .bat to its
  // command interpreter, in a console of its own), the command line is empty.
  // While it waits, Run dispatches the thread's messages, so the window
  // repaints; the window refuses input meanwhile (UpdateView::SetUpdateUnderWay).
  bool Run(const ProcessRequest& request) override;
};

}  // namespace box_update::win32
