// The files the programs write into a package folder while they run: the
// window, the scripts, the loaders and the virtual box (its presence file).
// No maker can list them in SHA256SUMS, and none of them is run or sent, so
// both checks of a package (the window's before an update, package_update's
// --check) pass over them.
#pragma once

#include <string>

namespace contracts {

// `path` is relative to the package folder, with '/' between folders.
bool WrittenByThePrograms(const std::string& path);

}  // namespace contracts
