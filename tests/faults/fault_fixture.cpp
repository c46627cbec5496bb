/*
 * Prepares files, folders and programs so that a loader can run as another user, and drives the
 * virtual box around that run. When a user is set, the way to the working folder is checked first
 * and the loader starts from a cached copy; otherwise the given program starts directly. The box
 * is told to put its results in a file in the start folder, which is read back once the box has
 * been stopped.
 */
#include "tests/faults/fault_fixture.h"

#include <unistd.h>

#include <cerrno>
#include <map>
#include <memory>
#include <system_error>

#include "hidaccess/shared_library.h"
#include "tests/fakes/temp_folder.h"

namespace faults {
namespace fs = std::filesystem;

void GiveTo(const fs::path& path, std::optional<RunAs> user) {
  if (user && chown(path.c_str(), user->uid, user->gid) != 0) {
    throw fs::filesystem_error("cannot hand over", path, std::error_code(errno, std::generic_category()));
  }
}

std::optional<fs::path> ClosedToOthers(const fs::path& path) {
  fs::path walked;
  // Walks from the root down and stops at the first part that is missing or not a folder, so a
  // program's path tests only the folders above it. Only the execute bit for others counts: 0750
  // is closed, 0711 is open.
  for (const auto& part : fs::absolute(path)) {
    walked /= part;
    std::error_code error;
    const auto status = fs::status(walked, error);
    if (error || !fs::is_directory(status)) break;
    if ((status.permissions() & fs::perms::others_exec) == fs::perms::none) return walked;
  }
  return std::nullopt;
}

fs::path ProgramFor(const fs::path& program, const RunAs& user) {
  // One copy per program for the whole run; the folder goes with the process.
  static const auto scratch = std::make_unique<testing_support::TempFolder>(false);
  static std::map<fs::path, fs::path> copies;
  // A new entry starts as an empty path and is filled only after both files are copied, so a copy
  // that throws is tried again on the next call.
  auto& copy = copies[program];
  if (copy.empty()) {
    const fs::path folder = scratch->path() / program.stem();
    fs::create_directories(folder);
    const auto open = fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                      fs::perms::others_read | fs::perms::others_exec;
    // Set explicitly, since the process's umask may have closed the new folders to others.
    fs::permissions(scratch->path(), open);
    fs::permissions(folder, open);
    for (const fs::path& file : {program, program.parent_path() / hid::kHidLibraryFileName}) {
      fs::copy_file(file, folder / file.filename(), fs::copy_options::overwrite_existing);
    }
    copy = folder / program.filename();
  }
  if (const auto closed = ClosedToOthers(copy)) {
    ADD_FAILURE() << "user " << user.uid << " cannot pass through " << *closed << " to start " << copy
                  << " (its exit code would be 127): point TMPDIR at a folder every user may enter";
  }
  return copy;
}

// Hides the base version, which is not virtual, so the copy is used only for calls made through
// this class. A closed folder fails the test, but the run still goes ahead.
void FaultStage::RunLoader(const fs::path& program, const std::vector<std::string>& args,
                           const testing_support::ChildOptions& options, std::chrono::milliseconds limit) {
  if (const auto closed = options.user ? ClosedToOthers(work_) : std::nullopt) {
    ADD_FAILURE() << "user " << options.user->uid << " cannot pass through " << *closed
                  << " to its working folder: point TMPDIR at a folder every user may enter";
  }
  LoaderStage::RunLoader(options.user ? ProgramFor(program, *options.user) : program, args, options, limit);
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
