// Angle brackets do not hide one of our headers from the rule; a system header passes.
#include <box_update/logic/unit1.h>
#include <vector>
