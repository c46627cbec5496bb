// Runs an update script with /bin/sh in the given folder, as the leader of a
// process group of its own, so Stop can end it with every loader it started.
// While it waits, the Qt event loop runs nested (the window repaints, device
// changes are read and queued by the logic); the window itself refuses input
// meanwhile.
#pragma once

#include <sys/types.h>

#include "box_update/ports/process_runner.h"

namespace box_update::qt {

class QtProcessRunner final : public ProcessRunner {
 public:
  bool Run(const ProcessRequest& request) override;
  // SIGTERM to the script's group, SIGKILL to what is left after a grace.
  bool Stop() override;

 private:
  pid_t group_ = 0;  // the running script's process group; 0 when none runs
};

}  // namespace box_update::qt
