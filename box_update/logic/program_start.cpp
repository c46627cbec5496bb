/*
 * Decides whether the program may start, as a chain in which a step runs only when the one before
 * it succeeded: an absolute program folder, a package that passes CheckPackageTrust, a bound HID
 * library. A failed step leaves hid null and its reason in refusal.
 */
#include "box_update/logic/program_start.h"

#include "box_update/logic/package_trust.h"
#include "box_update/logic/unit1.h"

namespace box_update {

std::unique_ptr<hid::BoundHidLibrary> BindHidLibraryBesideProgram(const std::filesystem::path& program_folder,
                                                                  std::string& error) {
  if (program_folder.empty() || !program_folder.is_absolute()) {
    error = kNoProgramFolder;
    return nullptr;
  }
  return hid::BoundHidLibrary::Bind(program_folder / kTmpFolder / hid::kHidLibraryFileName, error);
}

ProgramStart StartInPackage(const FileSystem& files, const std::filesystem::path& program_folder,
                            const std::vector<signature::TrustedKey>& trusted) {
  ProgramStart start;
  if (program_folder.empty() || !program_folder.is_absolute()) {
    start.refusal = texts::StartRefusal(kNoProgramFolder);
    return start;
  }
  const PackageTrust trust = CheckPackageTrust(files, program_folder, trusted);
  if (trust.refusal) {
    start.refusal = *trust.refusal;
    return start;
  }
  start.package_status = trust.note;
  std::string error;
  start.hid = BindHidLibraryBesideProgram(program_folder, error);
  // package_status is already set here, so a start refused for its library still carries the
  // package's note.
  if (!start.hid) start.refusal = texts::StartRefusal(error);
  return start;
}

}  // namespace box_update
