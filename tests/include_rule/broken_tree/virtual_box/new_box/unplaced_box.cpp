// A new subfolder of a room with a line: the parent's line does not cover it.
#include "virtual_box/bootloader.h"
