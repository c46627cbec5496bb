// The processes of a process group, as Linux lists them under /proc.
#pragma once

#include <sys/types.h>

namespace box_update::qt {

// How many processes of `group` still run. An ended process stays a member
// until its parent reaps it, which for a script's orphans may take long, so
// the members' states are read rather than asked with signal 0. Blocking:
// one pass over /proc. Failures: an unreadable /proc counts as none.
int LiveProcessesInGroup(pid_t group);

}  // namespace box_update::qt
