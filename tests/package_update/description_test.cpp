#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "package_update/description.h"
#include "tests/package_update/package_fixture.h"

namespace {

using package::ParseDescription;
using package_test::DescriptionText;
using ::testing::HasSubstr;

TEST(Description, ReadsEveryKeyAndIgnoresCommentsAndBlanks) {
  // The appended lines mix CR LF with LF, an indented comment, an empty line and a key without
  // blanks around its equals sign; a carriage return must not end up in a value such as
  // images/old.bin.
  const auto parsed = ParseDescription(DescriptionText("windows-x86", "flash_loader_basic",
                                                       "\n  # older versions\r\n"
                                                       "previous_image = images/old.bin\r\n"
                                                       "previous_label=v107\n"
                                                       "second_image = images/companion.bin\n"),
                                       "update.txt");
  ASSERT_TRUE(parsed.description) << parsed.errors.front();
  const auto& d = *parsed.description;
  EXPECT_EQ(d.name, "fw_pkg");
  EXPECT_EQ(d.target, package::Target::WindowsX86);
  EXPECT_EQ(d.loader, package::LoaderChoice::Basic);
  EXPECT_EQ(d.current.label, "v108");
  ASSERT_TRUE(d.previous);
  EXPECT_EQ(d.previous->source, "images/old.bin");
  EXPECT_EQ(d.previous->label, "v107");
  EXPECT_FALSE(d.earlier);
  EXPECT_EQ(d.second, "images/companion.bin");
}

// Every mistake is named with its line; none yields a description.
TEST(Description, MistakesNameTheirLine) {
  struct Case {
    const char* extra;  // lines 10 and on, after a complete description
    const char* message;
  };
  // A previous image and its label go together, so the path and label cases give both keys and
  // leave one fault. Backslashes separate folders as well: images\..\..\fw.bin goes down one
  // folder and up two, and so climbs out.
  const Case cases[] = {
      {"colour = red\n", "update.txt, line 10: unknown key \"colour\""},
      {"label = v109\n", "line 10: \"label\" again (first on line 7)"},
      {"just words\n", "line 10: \"just words\" is no \"key = value\" line"},
      {"previous_image =\n", "line 10: \"previous_image\" has no value"},
      {"previous_image = ../other/fw.bin\nprevious_label = v1\n",
       "line 10: the path \"../other/fw.bin\" climbs out"},
      {"previous_image = images\\..\\..\\fw.bin\nprevious_label = v1\n", "climbs out"},
      {"previous_image = /etc/passwd\nprevious_label = v1\n",
       "line 10: the path \"/etc/passwd\" is absolute"},
      {"previous_image = C:\\fw.bin\nprevious_label = v1\n", "is absolute"},
      {"previous_image = old.bin\nprevious_label = v1/7\n",
       "line 11: the label \"v1/7\" holds '/', which a file name cannot hold"},
      {"previous_image = old.bin\nprevious_label = v1:7\n", "holds ':', which a file name cannot hold"},
      {"previous_image = old.bin\nprevious_label = v1\"7\n", "holds '\"', which a file name cannot hold"},
      {"previous_image = old.bin\nprevious_label = v1.7\n", "holds a full stop"},
      {"previous_image = old.bin\nprevious_label = v 17\n", "holds ' '"},
      {"previous_image = old.bin\nprevious_label = 7\n", "shorter than two characters"},
      {"previous_image = old.bin\n", "line 10: \"previous_label\" is missing for this image"},
      {"earlier_label = v106\n", "line 10: \"earlier_image\" is missing for this label"},
      {"second_image = ../../x.bin\n", "line 10: the path \"../../x.bin\" climbs out"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.extra);
    const auto parsed = ParseDescription(DescriptionText("linux", "flash_loader", c.extra), "update.txt");
    EXPECT_FALSE(parsed.description);
    ASSERT_FALSE(parsed.errors.empty());
    EXPECT_THAT(parsed.errors[0], HasSubstr(c.message));
  }
}

TEST(Description, WrongValuesAndMissingKeys) {
  struct Case {
    std::string text;
    const char* message;
  };
  const Case cases[] = {
      {"name = ../up\n", "line 1: the name \"../up\" is a path that climbs out of the output folder"},
      {"name = /tmp/x\n", "climbs out of the output folder"},
      {"name = a b\n", "the name \"a b\" holds ' '"},
      {"target = windows\n", "line 1: target \"windows\" is none of windows-x86, windows-x64, linux"},
      {"loader = flash\n", "line 1: loader \"flash\" is neither flash_loader nor flash_loader_basic"},
      {"library = ../HIDcontrol.dll\n", "line 1: the path \"../HIDcontrol.dll\" climbs out"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    const auto parsed = ParseDescription(c.text, "update.txt");
    EXPECT_FALSE(parsed.description);
    ASSERT_FALSE(parsed.errors.empty());
    EXPECT_THAT(parsed.errors[0], HasSubstr(c.message));
    // The keys it lacks are named too.
    EXPECT_THAT(parsed.errors.back(), HasSubstr("is missing"));
  }
  // The unchanged windows-x64 text parses, so the refusal further down is due to the library value
  // alone.
  const auto usb_on_windows =
      ParseDescription(DescriptionText("windows-x64", "flash_loader", ""), "update.txt");
  ASSERT_TRUE(usb_on_windows.description);
  std::string text = DescriptionText("windows-x64");
  // "library = virtual" is 17 characters long. If DescriptionText stopped writing it, find would
  // give npos and replace would throw std::out_of_range, so the test could not pass unnoticed.
  text.replace(text.find("library = virtual"), 17, "library = usb");
  EXPECT_THAT(ParseDescription(text, "update.txt").errors.at(0),
              HasSubstr("line 5: library \"usb\" is for linux only"));
}

}  // namespace
