// A file in a folder the include table does not know.
#include "platform/sleeper.h"
