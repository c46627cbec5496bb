// A backend may use the shared core: its own line names it.
#include "hidcontrol/common/report_framing.h"
