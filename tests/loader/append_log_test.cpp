/*
 * Runs AppendLogLine against real files: text is appended with one line feed after it, earlier
 * content stays, and a line that cannot be written is lost without an error reaching the caller.
 * The TempFolder has to be created first, because the relative names used after it resolve inside
 * that folder.
 */
#include "loader_common/append_log.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include "tests/fakes/temp_folder.h"

namespace loader {
namespace {

using testing_support::ReadFile;
using testing_support::TempFolder;
using testing_support::WriteFile;

TEST(AppendLogLine, CreatesTheFileAndEndsEachLineWithOneLineFeed) {
  TempFolder folder;
  AppendLogLine("log.txt", "first ");
  AppendLogLine("log.txt", "two\nlines");
  // The length 8 is passed because a plain literal would end at its zero byte; the 26 bytes
  // expected below are 7 + 10 + 9.
  AppendLogLine("log.txt", std::string("nul\0byte", 8));
  EXPECT_EQ(ReadFile("log.txt"), std::string("first \ntwo\nlines\nnul\0byte\n", 26));
}

TEST(AppendLogLine, KeepsEarlierRunsLines) {
  TempFolder folder;
  WriteFile("log.txt", "earlier\n");
  AppendLogLine("log.txt", "later");
  EXPECT_EQ(ReadFile("log.txt"), "earlier\nlater\n");
}

// Root writes through permission bits, so as root the appends run in a child
// that has become an unprivileged user.
void AppendAsUnprivileged(const std::filesystem::path& file, const std::string& text) {
  if (geteuid() != 0) return AppendLogLine(file, text);
  const pid_t child = fork();
  if (child == 0) {
    // The group is changed first: once the user id is dropped, the process may no longer change
    // its group.
    if (setgid(65534) != 0 || setuid(65534) != 0) _exit(2);
    AppendLogLine(file, text);
    // _exit ends the child without running the exit handlers or flushing the stdio buffers it
    // copied from the test process.
    _exit(0);
  }
  int status = 0;
  waitpid(child, &status, 0);
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
}

TEST(AppendLogLine, LosesTheLineSilentlyWhenTheFileOrFolderCannotBeWritten) {
  namespace fs = std::filesystem;
  TempFolder folder;
  // With the folder open to everyone, the file's own bits are the sole reason for the append to
  // fail.
  fs::permissions(".", fs::perms::all);
  WriteFile("log.txt", "kept\n");
  fs::permissions("log.txt", fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
  AppendAsUnprivileged(folder.path() / "log.txt", "lost");
  EXPECT_EQ(ReadFile("log.txt"), "kept\n");

  fs::create_directory("locked");
  // Without write permission no file can be created inside, while the execute bits still let the
  // exists check below look there.
  fs::permissions("locked", fs::perms::owner_read | fs::perms::owner_exec | fs::perms::others_read |
                                fs::perms::others_exec);
  AppendAsUnprivileged(folder.path() / "locked" / "new.log", "lost");
  EXPECT_FALSE(fs::exists("locked/new.log"));
}

TEST(AppendLogLine, LosesTheLineWhenTheNameIsAFolderOrTheDiskIsFull) {
  TempFolder folder;
  std::filesystem::create_directory("HID_Send.log");
  AppendLogLine("HID_Send.log", "lost");
  EXPECT_TRUE(std::filesystem::is_directory("HID_Send.log"));
  if (std::filesystem::exists("/dev/full")) AppendLogLine("/dev/full", "no room");
  AppendLogLine("after.log", "still works");
  EXPECT_EQ(ReadFile("after.log"), "still works\n");
}

}  // namespace
}  // namespace loader
