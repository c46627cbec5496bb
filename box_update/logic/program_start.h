// What both windows do before they build anything: bind the HID library
// that lies in _tmp_ beside the program, or say why box_update cannot start.
#pragma once

#include <filesystem>
#include <memory>
#include <string>

#include "hidaccess/hid_library.h"

namespace box_update {

inline constexpr const char* kNoProgramFolder = "cannot find the program's own folder";

// Binds _tmp_/<the HID library> under `program_folder` by its absolute path,
// so that no working directory can supply the library. An empty or relative
// folder (the system could not tell where the program lies) is refused with
// kNoProgramFolder. On failure returns null and `error` says why.
std::unique_ptr<hid::BoundHidLibrary> BindHidLibraryBesideProgram(const std::filesystem::path& program_folder,
                                                                  std::string& error);

}  // namespace box_update
