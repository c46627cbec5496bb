/*
 * Checks the text form of a progress record in both directions: FormatProgress writes one
 * key=value line per field, and ParseProgress returns an equal record or nullopt. Unknown keys are
 * skipped, but a missing key, a malformed number or a cut-off end refuses the whole text, so a
 * reader gets a full record or none.
 */
#include "contracts/progress_format.h"

#include <gtest/gtest.h>

namespace progress {
namespace {

TEST(ProgressFormat, RecordsSurviveTheRoundTrip) {
  // The path with "=" in it must be split at the first "=" of its line only. An empty image is
  // valid as long as its key is there. 2147482624 is the largest multiple of 1024 that fits a
  // signed 32-bit number.
  const ProgressRecord records[] = {
      {"fw.bin", 3072, 0, false},
      {"box_fw.v108.bin", 200704, 104448, false},
      {"../some dir/a=b.bin", 1024, 1024, true},
      {"", 0, 0, false},
      {"big.bin", 2147482624, 2147482624, true},
  };
  for (const auto& record : records) {
    SCOPED_TRACE(record.image);
    const std::string text = FormatProgress(record);
    // This newline is what proves the last line whole; without it the same text is refused below.
    EXPECT_EQ(text.back(), '\n');
    EXPECT_EQ(ParseProgress(text), record);
  }
  EXPECT_EQ(FormatProgress({"fw.bin", 2048, 1024, false}),
            "image=fw.bin\nlength=2048\nwritten=1024\ncomplete=0\n");
}

TEST(ProgressFormat, LinesOfOtherKeysAreIgnored) {
  EXPECT_EQ(ParseProgress("note=x\nimage=fw.bin\nlength=2048\nrate=5\nwritten=1024\n"
                          "complete=0\n\n"),
            (ProgressRecord{"fw.bin", 2048, 1024, false}));
}

TEST(ProgressFormat, RefusesWhatIsNoWholeRecord) {
  const std::string whole = "image=fw.bin\nlength=2048\nwritten=1024\ncomplete=0\n";
  struct Case {
    const char* what;
    std::string text;
  };
  // A cut inside a number is the treacherous case: "length=20" looks valid but was 2048. Numbers
  // are plain decimal digits, so a sign, a blank, a prefix or a carriage return spoils them.
  // 18446744073709551616 is 2 to the power of 64, one more than 64 bits hold.
  const Case cases[] = {
      {"empty", ""},
      {"cut in the last line", whole.substr(0, whole.size() - 1)},
      {"cut after a line", whole.substr(0, whole.find("complete"))},
      {"cut in a number", "image=fw.bin\nlength=20"},
      {"no image", "length=2048\nwritten=1024\ncomplete=0\n"},
      {"no length", "image=fw.bin\nwritten=1024\ncomplete=0\n"},
      {"no written", "image=fw.bin\nlength=2048\ncomplete=0\n"},
      {"no complete", "image=fw.bin\nlength=2048\nwritten=1024\n"},
      {"empty number", "image=fw.bin\nlength=\nwritten=0\ncomplete=0\n"},
      {"sign", "image=fw.bin\nlength=+2048\nwritten=0\ncomplete=0\n"},
      {"negative", "image=fw.bin\nlength=2048\nwritten=-1\ncomplete=0\n"},
      {"hexadecimal", "image=fw.bin\nlength=0x800\nwritten=0\ncomplete=0\n"},
      {"blank after", "image=fw.bin\nlength=2048 \nwritten=0\ncomplete=0\n"},
      {"carriage return", "image=fw.bin\r\nlength=2048\r\nwritten=0\r\ncomplete=0\r\n"},
      {"exponent", "image=fw.bin\nlength=2e3\nwritten=0\ncomplete=0\n"},
      {"beyond 64 bits", "image=fw.bin\nlength=18446744073709551616\nwritten=0\ncomplete=0\n"},
      {"written beyond the length", "image=fw.bin\nlength=2048\nwritten=2049\ncomplete=0\n"},
      {"complete 2", "image=fw.bin\nlength=2048\nwritten=2048\ncomplete=2\n"},
      {"complete yes", "image=fw.bin\nlength=2048\nwritten=2048\ncomplete=yes\n"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(ParseProgress(c.text), std::nullopt) << c.what;
  }
}

}  // namespace
}  // namespace progress
