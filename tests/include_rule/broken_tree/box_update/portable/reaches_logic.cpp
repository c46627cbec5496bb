// An adapter that includes the window's logic instead of reaching it through ports/.
#include "box_update/logic/unit1.h"
#include "box_update/ports/clock.h"
