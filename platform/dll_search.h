// The DLL search of the running program. On Windows the program's own folder
// comes first in the search for every DLL loaded by bare name, and a package
// folder can hold files the user never meant to run.
#pragma once

namespace platform {

// Limits the search for DLLs that the program, and the system's own DLLs on
// its behalf, load later by bare name to System32. Called first thing in each
// program, before anything loads a DLL at run time; a library bound by its
// full path is still found. Nothing to do on POSIX, where the loader never
// looks in the program's folder.
void LimitDllSearchToSystem();

}  // namespace platform
