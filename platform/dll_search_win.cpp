#include <windows.h>

#include "platform/dll_search.h"

namespace platform {

// Windows 8 and later, and Windows 7 with KB2533623. Its failure leaves the
// search as it was and there is no one to tell: the program goes on.
void LimitDllSearchToSystem() { SetDefaultDllDirectories(LOAD_LIBRARY_SEARCH_SYSTEM32); }

}  // namespace platform
