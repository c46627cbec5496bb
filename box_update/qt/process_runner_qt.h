// Runs an update script with /bin/sh in the given folder. While it waits, the
// Qt event loop runs nested (the window repaints, device changes are read and
// queued by the logic); the window itself refuses input meanwhile.
#pragma once

#include "box_update/ports/process_runner.h"

namespace box_update::qt {

class QtProcessRunner final : public ProcessRunner {
 public:
  bool Run(const ProcessRequest& request) override;
};

}  // namespace box_update::qt
