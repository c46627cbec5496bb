#include <iostream>

#include "box_update/file_system.h"
#include "package_update/command.h"
#include "package_update/libarchive_port.h"
#include "package_update/std_folders.h"
#include "platform/program_folder.h"

int main(int argc, char** argv) {
  box_update::StdFileSystem files;
  package::StdFolders folders;
  package::LibArchive archives;
  // Without --programs, the programs built beside package_update go in.
  return package::RunCommand(std::vector<std::string>(argv + 1, argv + argc), {files, folders, archives},
                             platform::ProgramFolder(), std::cout, std::cerr);
}
