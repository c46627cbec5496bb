// Files in a folder whose name the ANSI code page cannot hold, and a reader
// that never turns away a writer replacing the file.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <filesystem>
#include <string>
#include <thread>

#include "platform/file_access.h"
#include "platform/rename_over.h"

namespace {

namespace fs = std::filesystem;

fs::path ScratchFolder(const char8_t* name) {
  const fs::path folder = fs::temp_directory_path() / name;
  fs::remove_all(folder);
  fs::create_directories(folder);
  return folder;
}

bool WriteWhole(const fs::path& file, const std::string& text) {
  platform::FilePointer out = platform::OpenFile(file, "wb");
  return out && std::fwrite(text.data(), 1, text.size(), out.get()) == text.size();
}

TEST(FileAccess, WritesReplacesAndReadsInAFolderOfAnyName) {
  const fs::path folder = ScratchFolder(u8"Загрузки 下载 box");
  ASSERT_TRUE(WriteWhole(folder / "a.tmp", "first"));
  ASSERT_TRUE(platform::RenameOver(folder / "a.tmp", folder / u8"прогресс.txt"));
  ASSERT_TRUE(WriteWhole(folder / "a.tmp", "second"));
  ASSERT_TRUE(platform::RenameOver(folder / "a.tmp", folder / u8"прогресс.txt"));
  EXPECT_EQ(platform::ReadWholeFile(folder / u8"прогресс.txt"), "second");
  EXPECT_FALSE(fs::exists(folder / "a.tmp"));
  EXPECT_EQ(platform::ReadWholeFile(folder / "missing.txt"), std::nullopt);
  {
    platform::FilePointer log = platform::OpenFile(folder / u8"журнал.log", "ab");
    ASSERT_TRUE(log);
  }
  EXPECT_TRUE(fs::is_regular_file(folder / u8"журнал.log"));
  fs::remove_all(folder);
}

// A reader polling as fast as it can reads only whole versions while a
// writer renames new ones over the file. (Windows refuses a replace while any
// handle on the target is open, shared for deleting or not: the writer tries
// again, as the loaders do.)
TEST(FileAccess, AReaderPollingWithoutPauseReadsOnlyWholeVersions) {
  const fs::path folder = ScratchFolder(u8"опрос 进度");
  const fs::path target = folder / "HID_progress.txt";
  const fs::path temporary = folder / "HID_progress.tmp";
  ASSERT_TRUE(WriteWhole(target, "record 0000"));
  std::atomic<bool> writing{true};
  std::atomic<int> reads{0};
  std::atomic<int> torn{0};
  std::thread reader([&] {
    while (writing) {
      const auto text = platform::ReadWholeFile(target);
      if (!text) continue;
      ++reads;
      if (text->size() != 11 || text->rfind("record ", 0) != 0) ++torn;
    }
  });
  bool all_replaced = true;
  for (int record = 1; record <= 300 && all_replaced; ++record) {
    char text[16];
    std::snprintf(text, sizeof text, "record %04d", record);
    ASSERT_TRUE(WriteWhole(temporary, text));
    int attempts = 0;
    while (!platform::RenameOver(temporary, target) && ++attempts < 1000000) {
    }
    all_replaced = attempts < 1000000;
  }
  writing = false;
  reader.join();
  EXPECT_TRUE(all_replaced);
  EXPECT_EQ(torn, 0);
  EXPECT_GT(reads, 0);
  EXPECT_EQ(platform::ReadWholeFile(target), "record 0300");
  fs::remove_all(folder);
}

}  // namespace
