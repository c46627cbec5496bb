// Both loaders in a folder whose path holds blanks and letters of Cyrillic
// and Chinese, with an image named in them too: the whole image arrives, and
// the logs, the progress file and the marker are where they always are.
#include "contracts/progress_format.h"
#include "tests/e2e/loader_run.h"

namespace e2e {
namespace {

namespace fs = std::filesystem;

class AnyFolderRun : public LoaderRun {
 protected:
  AnyFolderRun() : LoaderRun(fs::path(u8"Загрузки 下载") / u8"обновление box") {}
};

TEST_F(AnyFolderRun, BothLoadersUpdateAndLogInAFolderOfAnyName) {
  struct Case {
    const char* loader;
    fs::path program;
    fs::path marker;  // from the start folder
  };
  const Case cases[] = {
      {"flash_loader", kFlashLoader, fs::path(u8"Загрузки 下载") / u8"обновление box" / "HID_Load.tmp"},
      {"flash_loader_basic", kBasicLoader, fs::path(u8"Загрузки 下载") / "HID_Load.tmp"}};
  const std::string image = reinterpret_cast<const char*>(u8"прошивка 固件.bin");
  for (const auto& c : cases) {
    SCOPED_TRACE(c.loader);
    Fresh();
    StartBox({{}}, Expecting(MakeImage(fs::path(std::u8string(image.begin(), image.end())), 3000)));
    RunLoader(c.program, {image});

    const auto results = Results();
    ASSERT_EQ(results.size(), 1u);
    EXPECT_EQ(vbox::Verdict(results[0]), "match");
    const auto load = Lines("HID_Load.log");
    ASSERT_FALSE(load.empty());
    EXPECT_EQ(load.front(), "read file \"" + image + "\" L=4025 C_Load=0");
    EXPECT_EQ(Count(load, "STOP_LOAD  << 3072 "), 1u);
    EXPECT_FALSE(Lines("HID_Send.log").empty());
    EXPECT_EQ(progress::ParseProgress(Read(progress::kProgressFile)),
              (progress::ProgressRecord{image, 3072, 3072, true}));
    EXPECT_EQ(testing_support::ReadLines(root_ / c.marker).back(), "> Finish ");
  }
}

}  // namespace
}  // namespace e2e
