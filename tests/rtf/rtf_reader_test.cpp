/*
 * Feeds literal RTF to rtf::Read and compares the result at two levels: the text of each
 * paragraph, collected by Texts, and the character format of single runs. One realistic document
 * covers both, then a table of short inputs fixes the text expected for escapes, hidden groups and
 * broken markup. Damaged input is expected to give whatever text can be read, not an error. The
 * remaining tests cover the scope of formats, very deep nesting, random bytes and the header check
 * of IsRtf.
 */
#include "rtf/rtf_reader.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

namespace {

std::vector<std::string> Texts(const rtf::Document& document) {
  std::vector<std::string> texts;
  for (const auto& paragraph : document.paragraphs) texts.push_back(paragraph.Text());
  return texts;
}

// What a word processor writes: tables, generator, styles, a picture, fields.
constexpr const char* kWordProcessorFile =
    "{\\rtf1\\ansi\\ansicpg1252\\deff0\\nouicompat\\deflang1031"
    "{\\fonttbl{\\f0\\fnil\\fcharset0 Calibri;}{\\f1\\fswiss Arial;}}\r\n"
    "{\\colortbl ;\\red255\\green0\\blue0;\\red0\\green0\\blue128;}\r\n"
    "{\\*\\generator Riched20 10.0.19041}\\viewkind4\\uc1 \r\n"
    "{\\stylesheet{\\s0 Normal;}}{\\info{\\title Secret}{\\author Nobody}}"
    "\\pard\\sa200\\sl276\\slmult1\\f0\\fs28\\lang7 Step \\b one\\b0 : \\i press\\i0  "
    "\\ul DONE\\ulnone .\\par\r\n"
    "{\\pict\\wmetafile8\\picw10\\pich10 0123456789abcdef}"
    "\\cf1 Red\\cf2  navy\\cf0  plain\\par\r\n"
    "{\\field{\\*\\fldinst HYPERLINK \"x\"}{\\fldrslt link}}\\par\r\n"
    "}\r\n";

TEST(RtfReader, KeepsTextAndFormatOfAWordProcessorFile) {
  const rtf::Document document = rtf::Read(kWordProcessorFile);
  EXPECT_EQ(Texts(document), (std::vector<std::string>{"Step one: press DONE.", "Red navy plain", "link"}));

  const auto& first = document.paragraphs.at(0).runs;
  // Each format switch starts a new run: "Step ", "one", ": ", "press", " ", "DONE" and ".". One
  // blank after a control word only ends that word, so of the two blanks after \i0 the second is
  // text. The count is asserted because the lines below index into the runs.
  ASSERT_EQ(first.size(), 7u);
  EXPECT_EQ(first[1].text, "one");
  EXPECT_TRUE(first[1].format.bold);
  EXPECT_FALSE(first[2].format.bold);
  EXPECT_TRUE(first[3].format.italic);
  EXPECT_EQ(first[5].text, "DONE");
  EXPECT_TRUE(first[5].format.underline);
  EXPECT_FALSE(first[6].format.underline);
  for (const auto& run : first) EXPECT_EQ(run.format.half_points, 28);

  const auto& second = document.paragraphs.at(1).runs;
  ASSERT_EQ(second.size(), 3u);
  // The colour table opens with an empty entry, so \cf1 means the first colour written out, red,
  // and \cf2 the second. \cf0 picks the empty entry, which is reported as no colour rather than as
  // black.
  EXPECT_EQ(second[0].format.colour, (rtf::Colour{255, 0, 0}));
  EXPECT_EQ(second[1].format.colour, (rtf::Colour{0, 0, 128}));
  EXPECT_FALSE(second[2].format.colour.has_value());
}

struct TextCase {
  // Becomes the suffix of the test's name, so it must be unique in the table and hold only
  // letters, digits and underscores.
  const char* name;
  const char* rtf;
  std::vector<std::string> paragraphs;
};

// GoogleTest finds this by argument lookup and prints the case's name instead of a dump of the
// struct.
void PrintTo(const TextCase& c, std::ostream* os) { *os << c.name; }

class RtfText : public testing::TestWithParam<TextCase> {};

TEST_P(RtfText, Reads) { EXPECT_EQ(Texts(rtf::Read(GetParam().rtf)), GetParam().paragraphs); }

INSTANTIATE_TEST_SUITE_P(
    Cases, RtfText,
    testing::Values(
        TextCase{"HexEscapesAreWindows1252",
                 "{\\rtf1 Gr\\'fc\\'dfe \\'80 \\'93q\\'94}",
                 {"Gr\xC3\xBC\xC3\x9F"
                  "e \xE2\x82\xAC \xE2\x80\x9Cq\xE2\x80\x9D"}},
        TextCase{"UnicodeSkipsItsFallback",
                 "{\\rtf1\\uc1 a\\u8364?b\\u-10179?\\u-8703?c{\\uc2\\u252xyz}}",
                 {"a\xE2\x82\xAC"
                  "b\xF0\x9F\x98\x81"
                  "c\xC3\xBCz"}},
        TextCase{"FallbackMayBeAHexEscape", "{\\rtf1 x\\u252\\'fcy}", {"x\xC3\xBCy"}},
        TextCase{"EscapedBracesAndBackslash", "{\\rtf1 \\{a\\}\\\\}", {"{a}\\"}},
        TextCase{"LineBreakTabAndSpecials",
                 "{\\rtf1 a\\line b\\tab c\\emdash d\\~e}",
                 {"a\nb\tc\xE2\x80\x94"
                  "d\xC2\xA0"
                  "e"}},
        TextCase{"UnknownStarredDestinationHidden", "{\\rtf1 a{\\*\\foo secret{\\b x}}b}", {"ab"}},
        TextCase{"ExtraClosingBracesIgnored", "{\\rtf1 a}}}b\\par c", {"ab", "c"}},
        TextCase{"MissingClosingBracesTolerated", "{\\rtf1 a{\\b b{\\i c", {"abc"}},
        TextCase{"BinaryDataSkipped", "{\\rtf1 a{\\pict\\bin4 }}{x}b}", {"ab"}},
        TextCase{"BinaryLongerThanInput", "{\\rtf1 a\\bin99999 xyz", {"a"}},
        TextCase{"EmptyParagraphsKept", "{\\rtf1 a\\par\\par b\\par}", {"a", "", "b"}},
        TextCase{"BackslashNewlineIsAParagraph", "{\\rtf1 a\\\nb}", {"a", "b"}},
        TextCase{"HugeNumbersClamped", "{\\rtf1\\fs99999999999999999 a\\cf-99999999999 b}", {"ab"}},
        TextCase{"BrokenHexEscapes", "{\\rtf1 a\\'fxb\\'f", {"axb"}},
        TextCase{"LongControlWordIgnored",
                 "{\\rtf1 a\\abcdefghijklmnopqrstuvwxyzabcdefghijklmnopqrstuvwxyz b}",
                 {"ab"}}),
    [](const testing::TestParamInfo<TextCase>& param) { return std::string(param.param.name); });

TEST(RtfReader, FormatEndsWithItsGroupAndPlainResets) {
  const auto document = rtf::Read("{\\rtf1 {\\b\\i\\fs40 big}x\\b\\cf1\\plain y}");
  const auto& runs = document.paragraphs.at(0).runs;
  ASSERT_EQ(runs.size(), 2u);
  EXPECT_TRUE(runs[0].format.bold && runs[0].format.italic);
  EXPECT_EQ(runs[0].format.half_points, 40);
  // "x" follows the closed group and "y" follows \plain, so both have the default format and share
  // one run although control words stand between them.
  EXPECT_EQ(runs[1].text, "xy");
  EXPECT_EQ(runs[1].format, rtf::CharFormat{});
}

// A reader that recursed once per group could run out of stack on 100000 levels. The closing
// braces must also lead back to the outer format: "x" is bold, "y" is not.
TEST(RtfReader, DeepNestingIsBoundedAndUnwinds) {
  std::string deep = "{\\rtf1 ";
  for (int i = 0; i < 100000; ++i) deep += "{\\b ";
  deep += "x";
  for (int i = 0; i < 100000; ++i) deep += "}";
  deep += "y}";
  const auto document = rtf::Read(deep);
  EXPECT_EQ(Texts(document), std::vector<std::string>{"xy"});
  EXPECT_TRUE(document.paragraphs[0].runs.front().format.bold);
  EXPECT_FALSE(document.paragraphs[0].runs.back().format.bold);
}

TEST(RtfReader, AnyBytesGiveBoundedText) {
  // The fixed seed makes a failing round repeat exactly.
  std::mt19937 random(12345);
  const std::string alphabet = "{}\\'*abfsu0123456789- ;\r\n\x80\xff";
  for (int round = 0; round < 2000; ++round) {
    std::string bytes = "{\\rtf1 ";
    const std::size_t length = random() % 400;
    for (std::size_t i = 0; i < length; ++i) {
      // Three bytes in four come from characters that matter to RTF, so the noise often forms
      // control words, escapes and groups; the fourth may be any byte.
      bytes += (random() % 4 == 0) ? static_cast<char>(random() % 256) : alphabet[random() % alphabet.size()];
    }
    std::size_t text = 0;
    for (const auto& paragraph : rtf::Read(bytes).paragraphs) text += paragraph.Text().size();
    // Four bytes is the longest UTF-8 form of a character, so the bound holds even if every input
    // byte yielded one.
    ASSERT_LE(text, bytes.size() * 4) << "round " << round;
  }
}

TEST(RtfReader, RecognisesRtfByItsHeader) {
  EXPECT_TRUE(rtf::IsRtf("{\\rtf1\\ansi x}"));
  EXPECT_TRUE(rtf::IsRtf(" \r\n{\\rtf"));
  EXPECT_FALSE(rtf::IsRtf("Plain {\\rtf1 text"));
  EXPECT_FALSE(rtf::IsRtf("{\\rt"));
  EXPECT_FALSE(rtf::IsRtf(""));
}

}  // namespace
