// The whole-file read every package check and the loaders' image go
// through: byte-exact at and around the sizes where its buffer grows, and
// nothing for a file that is not there.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "platform/file_access.h"
#include "tests/fakes/temp_folder.h"

namespace {

std::string Pattern(std::size_t size) {
  std::string bytes(size, '\0');
  for (std::size_t i = 0; i < size; ++i) bytes[i] = static_cast<char>((i * 131 + i / 251) & 0xFF);
  return bytes;
}

TEST(ReadWholeFile, ReturnsEveryByteWhateverTheSize) {
  const testing_support::TempFolder folder;
  for (const std::size_t size : {std::size_t{0}, std::size_t{1}, std::size_t{65535}, std::size_t{65536},
                                 std::size_t{65537}, std::size_t{3} << 20}) {
    SCOPED_TRACE(size);
    const auto file = folder.path() / ("f" + std::to_string(size));
    const std::string bytes = Pattern(size);
    testing_support::WriteFile(file, bytes);
    const auto read = platform::ReadWholeFile(file);
    ASSERT_TRUE(read.has_value());
    EXPECT_TRUE(*read == bytes);
  }
}

TEST(ReadWholeFile, GivesNothingForAMissingFile) {
  const testing_support::TempFolder folder;
  EXPECT_FALSE(platform::ReadWholeFile(folder.path() / "missing").has_value());
}

}  // namespace
