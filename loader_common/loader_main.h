// The start and end that both loader programs share.
#pragma once

#include "loader_common/loader_state.h"

namespace loader {

using LoaderBody = void (*)(LoaderSession& session);

// Binds the HID library that lies beside the program and runs `body`. The one
// case in which a loader prints anything is a library that cannot be bound:
// it names what is missing on stderr and returns non-zero. Otherwise 0.
int RunLoaderProgram(const char* program_name, int argc, char** argv, LoaderBody body);

}  // namespace loader
