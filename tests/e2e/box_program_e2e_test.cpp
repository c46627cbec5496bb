// The virtual_box program itself: started on a free port, flashed by
// flash_loader, it reports the comparison in its exit code and files.
#include <thread>

#include "tests/e2e/loader_run.h"

namespace e2e {
namespace {

class BoxProgramRun : public LoaderRun {
 protected:
  // Waits for the box to name its port and points the library at it.
  bool AwaitPort() {
    const auto file = folder_.path() / "port";
    for (int i = 0; i < 500 && !std::filesystem::exists(file); ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    const std::string port = testing_support::ReadFile(file);
    if (port.empty()) return false;
    setenv(vbox::kPortVariable, port.substr(0, port.find('\n')).c_str(), 1);
    return true;
  }
};

TEST_F(BoxProgramRun, ReportsTheComparisonAndItsPresence) {
  struct Case {
    const char* expected_file;
    int exit_code;
    const char* verdict;
  };
  const Case cases[] = {{"fw.bin", 0, "result=match"}, {"other.bin", 1, "result=mismatch"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.expected_file);
    SetUp();
    auto image = MakeImage("fw.bin", 3000);
    image[2999] ^= 1;
    testing_support::WriteFile(work_ / "other.bin", std::string(image.begin(), image.end()));
    const auto dir = folder_.path();
    auto box = ChildProcess::Start(
        kBoxProgram,
        {"--port", "0", "--port-file", (dir / "port").string(), "--expect",
         (work_ / c.expected_file).string(), "--events", (dir / "events").string(), "--result",
         (dir / "result").string(), "--device", "572B:F HID-2 Bootloader", "--exit-after-image"},
        work_);
    ASSERT_TRUE(box);
    ASSERT_TRUE(AwaitPort());
    RunLoader(kFlashLoader, {"fw.bin"});

    EXPECT_EQ(box->Wait(std::chrono::seconds(10)), c.exit_code);
    const auto result = testing_support::ReadLines(dir / "result");
    ASSERT_EQ(result.size(), 1u);
    EXPECT_NE(result[0].find("pid=572B bytes=3072 " + std::string(c.verdict)), std::string::npos)
        << result[0];
    const auto events = testing_support::ReadLines(dir / "events");
    ASSERT_GE(events.size(), 2u);
    EXPECT_EQ(events[0], "arrive 1 572B F HID-2 Bootloader");
    EXPECT_EQ(events[1], "leave 1 572B");
    for (const char* name : {"port", "events", "result"}) std::filesystem::remove(dir / name);
    std::filesystem::remove_all(work_);
  }
}

}  // namespace
}  // namespace e2e
