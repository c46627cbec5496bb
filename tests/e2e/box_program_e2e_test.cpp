// The virtual_box program itself: started on a free port, flashed by
// flash_loader, it reports the comparison in its exit code and files.
#include "tests/e2e/loader_run.h"

namespace e2e {
namespace {

using BoxProgramRun = LoaderRun;

// Both cases flash the same fw.bin; what changes is the file the box is told to expect, and with
// it the verdict, the exit code and the result line.
TEST_F(BoxProgramRun, ReportsTheComparisonAndItsPresence) {
  struct Case {
    const char* expected_file;
    int exit_code;
    const char* verdict;
  };
  const Case cases[] = {{"fw.bin", 0, "result=match"}, {"other.bin", 1, "result=mismatch"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.expected_file);
    Fresh();
    auto image = MakeImage("fw.bin", 3000);
    // Flipping one bit of the last byte keeps other.bin at 3000 bytes, so the mismatch comes from
    // content at the very end and not from length.
    image[2999] ^= 1;
    testing_support::WriteFile(work_ / "other.bin", std::string(image.begin(), image.end()));
    const auto dir = root_;
    ASSERT_NO_FATAL_FAILURE(StartBoxProgram(
        kBoxProgram,
        {"--expect", (work_ / c.expected_file).string(), "--events", (dir / "events").string(), "--result",
         (dir / "result").string(), "--device", "572B:F HID-2 Bootloader", "--exit-after-image"}));
    RunLoader(kFlashLoader, {"fw.bin"});

    // The files are read after the program has ended, when it can no longer write to them.
    EXPECT_EQ(box_program_->Wait(std::chrono::seconds(10)), c.exit_code);
    const auto result = testing_support::ReadLines(dir / "result");
    ASSERT_EQ(result.size(), 1u);
    // The 3000 bytes arrive as three whole blocks of 1024, hence 3072.
    EXPECT_NE(result[0].find("pid=572B bytes=3072 " + std::string(c.verdict)), std::string::npos)
        << result[0];
    const auto events = testing_support::ReadLines(dir / "events");
    ASSERT_GE(events.size(), 2u);
    EXPECT_EQ(events[0], "arrive 1 572B F HID-2 Bootloader");
    EXPECT_EQ(events[1], "leave 1 572B");
  }
}

}  // namespace
}  // namespace e2e
