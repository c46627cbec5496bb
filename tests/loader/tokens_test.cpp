/*
 * Checks how text is cut at a separator and how the pieces are read as numbers. Both functions
 * shorten the text they are given, so repeated calls walk along it piece by piece. Once it is used
 * up, they go on giving an empty token and 0.
 */
#include "loader_common/tokens.h"

#include <gtest/gtest.h>

namespace loader {
namespace {

TEST(CutToken, CutsUpToTheFirstSeparatorOrTakesAll) {
  std::string text = "a,b,c";
  std::string token = "old";
  CutToken(text, ',', token);
  EXPECT_EQ(token, "a");
  EXPECT_EQ(text, "b,c");
  text = "abc";
  CutToken(text, ',', token);
  EXPECT_EQ(token, "abc");
  EXPECT_EQ(text, "");
  CutToken(text, ',', token);
  EXPECT_EQ(token, "");
  text = ",x";
  CutToken(text, ',', token);
  EXPECT_EQ(token, "");
  EXPECT_EQ(text, "x");
}

struct NumberCase {
  std::string token;
  std::int32_t value;
};
void PrintTo(const NumberCase& c, std::ostream* os) { *os << c.token; }

class NextNumberTable : public ::testing::TestWithParam<NumberCase> {};

TEST_P(NextNumberTable, ReadsTheToken) {
  // Cutting at ';' lets a token hold commas, which are skipped within a number: "1,2" reads as 12.
  std::string text = GetParam().token + ";rest";
  EXPECT_EQ(NextNumber(text, ';'), GetParam().value) << GetParam().token;
  EXPECT_EQ(text, "rest");
}

// Values too large for 32 bits stop at 2147483647, and negative ones at -2147483647, one short of
// the type's lowest value.
INSTANTIATE_TEST_SUITE_P(
    Cases, NextNumberTable,
    ::testing::Values(NumberCase{"12", 12}, NumberCase{"$1F", 31}, NumberCase{"0x1F", 31},
                      NumberCase{"0X1f", 31}, NumberCase{"x30", 48}, NumberCase{"X30", 48},
                      NumberCase{"12abc", 12}, NumberCase{"E", 0}, NumberCase{"", 0}, NumberCase{"-5", -5},
                      NumberCase{"-5z", 5}, NumberCase{"+7", 7}, NumberCase{"  \t 42 \x01", 42},
                      NumberCase{"1,2", 12}, NumberCase{"-", 0}, NumberCase{"$", 0}, NumberCase{"0", 0},
                      NumberCase{"99999999999999999999", 2147483647}, NumberCase{"-99999999999", -2147483647},
                      NumberCase{"$FFFFFFFFFF", 2147483647}));

TEST(NextNumber, CommaSeparatorKeepsCommasOutOfTheToken) {
  std::string text = " 10, 20 ,x";
  EXPECT_EQ(NextNumber(text, ','), 10);
  EXPECT_EQ(NextNumber(text, ','), 20);
  EXPECT_EQ(NextNumber(text, ','), 0);
  EXPECT_EQ(NextNumber(text, ','), 0);
  EXPECT_EQ(text, "");
}

TEST(NextNumber, ReadsOnlyTheFirst255CharactersOfAToken) {
  // The text has 256 characters: the 1 is the 255th and still counts, the 2 is cut off, so the
  // result is 1 and not 12.
  std::string text = std::string(254, '0') + "12";
  EXPECT_EQ(NextNumber(text, ','), 1);
}

}  // namespace
}  // namespace loader
