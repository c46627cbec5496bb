#include "tests/faults/fault_fixture.h"

#include <unistd.h>

#include <cerrno>
#include <system_error>

namespace faults {
namespace fs = std::filesystem;

void GiveTo(const fs::path& path, std::optional<RunAs> user) {
  if (user && chown(path.c_str(), user->uid, user->gid) != 0) {
    throw fs::filesystem_error("cannot hand over", path, std::error_code(errno, std::generic_category()));
  }
}

void FaultStage::SetUp() {
  LoaderStage::SetUp();
  // An unprivileged loader must be able to pass through to its folder.
  fs::permissions(root_, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                             fs::perms::others_read | fs::perms::others_exec);
}

void FaultStage::StartBox(const std::vector<std::string>& options, const fs::path& expected) {
  std::vector<std::string> args{"--result", (root_ / "result").string()};
  if (!expected.empty()) {
    args.push_back("--expect");
    args.push_back(expected.string());
  }
  args.insert(args.end(), options.begin(), options.end());
  StartBoxProgram(kBoxProgram, args);
}

std::vector<std::string> FaultStage::StopBox() {
  if (box_program_) {
    EXPECT_TRUE(box_program_->Stop(std::chrono::seconds(10))) << "the virtual box did not end";
  }
  box_program_.reset();
  return Lines(root_ / "result");
}

}  // namespace faults
