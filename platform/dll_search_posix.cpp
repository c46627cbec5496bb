/*
 * Gives POSIX builds an empty body, so callers need no platform check.
 */
#include "platform/dll_search.h"

namespace platform {

void LimitDllSearchToSystem() {}

}  // namespace platform
