#include <iostream>

#include "files/std_file_system.h"
#include "package_update/command.h"
#include "package_update/libarchive_port.h"
#include "package_update/osslsigncode.h"
#include "package_update/std_folders.h"
#include "platform/program_folder.h"

namespace {

// Without --programs, the programs beside package_update go in (a build
// folder), or those of the installation it belongs to (PREFIX/lib/box_update).
std::filesystem::path DefaultPrograms(const box_update::FileSystem& files) {
  const auto here = platform::ProgramFolder();
  if (files.IsFile(here / "box_update")) return here;
  return here.parent_path() / "lib" / "box_update";
}

}  // namespace

int main(int argc, char** argv) {
  box_update::StdFileSystem files;
  package::StdFolders folders;
  package::LibArchive archives;
  package::Osslsigncode osslsigncode;
  return package::RunCommand(std::vector<std::string>(argv + 1, argv + argc),
                             {files, folders, archives, &osslsigncode}, DefaultPrograms(files), std::cout,
                             std::cerr);
}
