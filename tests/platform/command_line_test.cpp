#include "platform/command_line.h"

#include <gtest/gtest.h>

namespace platform {
namespace {

struct SplitCase {
  const char* line;
  std::vector<std::string> arguments;
};

class SplitCommandLineTable : public ::testing::TestWithParam<SplitCase> {};

TEST_P(SplitCommandLineTable, SplitsByTheLoadersRule) {
  EXPECT_EQ(SplitCommandLine(GetParam().line), GetParam().arguments) << GetParam().line;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, SplitCommandLineTable,
    ::testing::Values(SplitCase{"", {}}, SplitCase{"   \t ", {}},
                      SplitCase{"loader.exe E,1,2,3 fw.bin", {"loader.exe", "E,1,2,3", "fw.bin"}},
                      // Every control character separates, tabs and line ends included.
                      SplitCase{"a\tb\r\nc\x01"
                                "d",
                                {"a", "b", "c", "d"}},
                      // Quotes group blanks and disappear, also inside an argument.
                      SplitCase{"\"C:\\Program Files\\box\\loader.exe\" \"Thello world\"",
                                {"C:\\Program Files\\box\\loader.exe", "Thello world"}},
                      SplitCase{"a\"b c\"d e", {"ab cd", "e"}},
                      // An empty pair where an argument would begin is passed over.
                      SplitCase{"x a \"\" b", {"x", "a", "b"}}, SplitCase{"x \"\"\"\" \"\"b", {"x", "b"}},
                      // Inside an argument an empty pair just vanishes.
                      SplitCase{"a\"\"b", {"ab"}},
                      // A quoted blank is an argument, not a separator.
                      SplitCase{"x \" \"", {"x", " "}},
                      // Backslashes are plain characters: no escaping of quotes.
                      SplitCase{"x a\\\" b", {"x", "a\\ b"}},
                      // A quote left open runs to the end of the line.
                      SplitCase{"x \"open ended", {"x", "open ended"}},
                      // A lone quote at the end makes no empty argument.
                      SplitCase{"x \"", {"x"}},
                      SplitCase{"x ..\\fw.bin \xE9t\xE9", {"x", "..\\fw.bin", "\xE9t\xE9"}}));

}  // namespace
}  // namespace platform
