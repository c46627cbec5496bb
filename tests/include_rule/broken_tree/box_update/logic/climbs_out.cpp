// An include written from the file's own folder: no room of the table owns it.
#include "../logic/unit1.h"
