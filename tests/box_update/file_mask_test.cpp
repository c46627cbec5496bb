// Mask rules of the storage walk and the patterns of the directory search.
#include <gtest/gtest.h>

#include <string>

#include "util/file_mask.h"

namespace {

using box_update::MatchesMask;
using box_update::MatchesPattern;

TEST(FileMask, MatchesWholeNameWithWildcardsAndSets) {
  struct Case {
    std::string name;
    const char* mask;
    bool match;
  };
  // Matching ignores case and covers the whole name, so "5x" fails "[0-9]". A dash before the
  // closing bracket and a "[" inside a set are literal. The rows with 5000 letters have several
  // stars, where trying every split would take far too long; one fails only at the last character
  // and the other succeeds there.
  const Case cases[] = {
      {"0001", "0001*", true},
      {"0001&0", "0001*", true},
      {"ABC&0", "abc*", true},
      {"ab", "abc*", false},
      {"xabc", "abc*", false},
      {"", "*", true},
      {"", "", true},
      {"x", "", false},
      {"abc", "a?c", true},
      {"ac", "a?c", false},
      {"abcabd", "*abd", true},
      {"a*b", "a*b", true},
      {"b1", "[a-c]1", true},
      {"B1", "[a-c]1", true},
      {"d1", "[a-c]1", false},
      {"d1", "[!a-c]1", true},
      {"b1", "[!a-c]1", false},
      {"-", "[a-]", true},
      {"y", "[xyz]", true},
      {"[", "[[]", true},
      {"5", "[0-9]*", true},
      {"5x", "[0-9]", false},
      {std::string(5000, 'a') + "b", "*a*a*a*c", false},
      {std::string(5000, 'a') + "b", "*a*a*a*b", true},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(MatchesMask(c.name, c.mask), c.match) << c.name.substr(0, 20) << " / " << c.mask;
  }
}

TEST(FileMask, UnclosedSetIsRejected) {
  // "x[]][" is rejected although "abc" already differs at the x, so a malformed mask throws
  // whatever the name is.
  for (const char* mask : {"[", "ab[c*", "[a-*", "[!*", "x[]]["}) {
    EXPECT_THROW(MatchesMask("abc", mask), box_update::InvalidMask) << mask;
  }
}

TEST(FileMask, DirectoryPatternsKnowOnlyStarAndQuestionMark) {
  struct Case {
    const char* name;
    const char* pattern;
    bool match;
  };
  // The star may match nothing, as in "_load__tmp.bat". Brackets are ordinary characters here, so
  // "[a].bat" matches only itself.
  const Case cases[] = {
      {"_load_2_tmp.bat", "_load_*_tmp.bat", true},
      {"_load_2-2_tmp.bat", "_load_*_tmp.bat", true},
      {"_load__tmp.bat", "_load_*_tmp.bat", true},
      {"1_load_3_tmp.bat", "_load_*_tmp.bat", false},
      {"1_load_3_tmp.bat", "1_load_*_tmp.bat", true},
      {"_LOAD_2_TMP.BAT", "_load_*_tmp.bat", true},
      {"_load_2_tmp.bat.bak", "_load_*_tmp.bat", false},
      {"[a].bat", "[a].bat", true},
      {"a.bat", "[a].bat", false},
  };
  for (const auto& c : cases) EXPECT_EQ(MatchesPattern(c.name, c.pattern), c.match) << c.name;
}

}  // namespace
