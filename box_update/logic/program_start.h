// What both windows do before they build anything: check the package the
// program lies in, then bind the HID library that lies in its _tmp_, or say
// why box_update cannot start. Nothing of the package (its library included)
// is loaded before the package has passed its check.
#pragma once

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "files/file_system.h"
#include "hidaccess/hid_library.h"
#include "signature/trust.h"

namespace box_update {

inline constexpr const char* kNoProgramFolder = "cannot find the program's own folder";

// Binds _tmp_/<the HID library> under `program_folder` by its absolute path,
// so that no working directory can supply the library. An empty or relative
// folder (the system could not tell where the program lies) is refused with
// kNoProgramFolder. On failure returns null and `error` says why.
std::unique_ptr<hid::BoundHidLibrary> BindHidLibraryBesideProgram(const std::filesystem::path& program_folder,
                                                                  std::string& error);

struct ProgramStart {
  std::unique_ptr<hid::BoundHidLibrary> hid;  // null when the program must not start
  std::string refusal;                        // why, for an error box; empty when it starts
  std::string package_status;                 // for UpdateView::ShowPackageStatus
};

// Checks the package in `program_folder` (its sums, and its signature when
// `trusted` names keys), and only then binds its HID library as above.
ProgramStart StartInPackage(const FileSystem& files, const std::filesystem::path& program_folder,
                            const std::vector<signature::TrustedKey>& trusted);

}  // namespace box_update
