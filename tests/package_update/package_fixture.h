// A publisher's working folder in a temporary folder: built programs of every
// target (stand-ins with the right headers), images, instruction texts and a
// description, and the ports package_update runs over.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "files/std_file_system.h"
#include "package_update/layout.h"
#include "package_update/libarchive_port.h"
#include "package_update/std_folders.h"
#include "tests/fakes/temp_folder.h"

namespace package_test {

// Stand-ins for programs: just the header fields package_update reads.
std::string PeFile(std::uint16_t machine);
std::string ElfFile(int bits);

// A complete description for `target` ("linux", "windows-x64", ...) with
// `extra` lines after it (a key given again there is an error).
std::string DescriptionText(const std::string& target, const std::string& loader = "flash_loader",
                            const std::string& extra = "");

class PackageFixture : public ::testing::Test {
 protected:
  PackageFixture();
  // Writes the programs, images, texts afresh.
  void Stage();
  // The programs folder of a target.
  std::filesystem::path Programs(const std::string& target) const;
  // Lays out a package in memory; fails the test on any error.
  package::PackageTree Build(const std::string& target, const std::string& loader = "flash_loader",
                             const std::string& extra = "");
  // Runs the command line; its output and errors land in out_ and err_.
  int Run(const std::vector<std::string>& args);

  testing_support::TempFolder folder_;
  std::filesystem::path root_;
  box_update::StdFileSystem files_;
  package::StdFolders folders_;
  package::LibArchive archives_;
  std::string out_, err_;
};

}  // namespace package_test
