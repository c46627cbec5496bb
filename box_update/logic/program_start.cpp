#include "box_update/logic/program_start.h"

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

}  // namespace box_update
