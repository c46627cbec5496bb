/*
 * Checks the SHA-256 digest against known inputs, then the checker that compares a SHA256SUMS text
 * with file contents. The package of two files lives in memory, and a reader callback hands its
 * bytes to CheckSums, so no disk is touched. The sums in the test lines come from Sha256Hex
 * itself, so the second part relies on the first to show that the digest is right. Each row of the
 * issue table is run twice, once through to the end and once stopping at the first issue.
 */
#include <gtest/gtest.h>

#include <map>

#include "checksums/sha256.h"
#include "checksums/sha256sums.h"

namespace {

using checksums::SumsIssue;
using Kind = checksums::SumsIssue::Kind;

// The published test vectors, at the lengths where the padding changes:
// none, a short one, 55/56 bytes (one or two tail blocks), 64 and many blocks.
TEST(Sha256, MatchesThePublishedVectors) {
  struct Case {
    std::string input;
    const char* sum;
  };
  // With 55 bytes the message, the 0x80 marker and the 8-byte length fill exactly one block: 55 +
  // 1 + 8 = 64. The 56-letter text no longer fits and needs a second one.
  const Case cases[] = {
      {"", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
      {"abc", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
      {"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",
       "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1"},
      {std::string(55, 'a'), "9f4390f8d30c2dd92ec9f095b65e2b9ae9b0a925a5258e241c9f1e910f734318"},
      {std::string(64, 'a'), "ffe054fe7ae0cb6dc65c3af9b61d5209f439851db43d0ba5997337df154668eb"},
      {std::string(1000000, 'a'), "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.input.size());
    EXPECT_EQ(checksums::Sha256Hex(c.input), c.sum);
  }
}

// A package of two files and the lines that list them.
const std::map<std::string, std::string> kFiles = {{"box_update", "program"}, {"_tmp_/fw.v1.bin", "image"}};
std::string Line(const std::string& path, const std::string& bytes) {
  return checksums::SumsLine(checksums::Sha256Hex(bytes), path);
}
const std::string kProgram = Line("box_update", "program");
const std::string kImage = Line("_tmp_/fw.v1.bin", "image");

// Every way a SHA256SUMS file and the files it lists can disagree, each
// issue on its line and with its file, in line order.
TEST(Sha256Sums, FindsEveryIssueOnItsLine) {
  struct Case {
    const char* what;
    std::string sums;
    std::vector<SumsIssue> issues;
  };
  std::string upper = kImage;
  // Only the 64 digits change case; the path behind them has to stay as it is, because the reader
  // looks it up letter for letter in kFiles.
  for (std::size_t i = 0; i < 64; ++i) upper[i] = static_cast<char>(std::toupper(upper[i]));
  std::string crlf = kProgram;
  crlf.insert(crlf.size() - 1, "\r");
  std::string binary_mode = kImage;
  // Position 64 holds the first separator and 65 the second, where a star marks binary mode.
  binary_mode[65] = '*';
  const Case cases[] = {
      {"every file matches", kProgram + kImage, {}},
      {"upper-case sums and CR LF line ends", upper + crlf, {}},
      {"binary mode, as sha256sum -b writes it", binary_mode, {}},
      {"a wrong sum", kProgram + Line("_tmp_/fw.v1.bin", "other"), {{Kind::Differs, 2, "_tmp_/fw.v1.bin"}}},
      {"a missing file", Line("_tmp_/gone.bin", "x") + kImage, {{Kind::Missing, 1, "_tmp_/gone.bin"}}},
      {"a file listed twice, the first time with a wrong sum",
       Line("_tmp_/fw.v1.bin", "old") + kImage,
       {{Kind::Differs, 1, "_tmp_/fw.v1.bin"}, {Kind::ListedTwice, 2, "_tmp_/fw.v1.bin"}}},
      {"a file listed twice with its right sum",
       kImage + kProgram + kImage,
       {{Kind::ListedTwice, 3, "_tmp_/fw.v1.bin"}}},
      {"malformed lines",
       "not a sum\n" + kProgram.substr(1) + kImage + "\n",
       {{Kind::Malformed, 1, ""}, {Kind::Malformed, 2, ""}, {Kind::Malformed, 4, ""}}},
      {"one blank between sum and name",
       kProgram.substr(0, 65) + kProgram.substr(66),
       {{Kind::Malformed, 1, ""}}},
      {"paths outside the package",
       Line("../box_update", "program") + Line("/etc/passwd", "x") + Line("C:/x", "x"),
       {{Kind::Outside, 1, "../box_update"}, {Kind::Outside, 2, "/etc/passwd"}, {Kind::Outside, 3, "C:/x"}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<std::string> read;
    // The path is noted before the lookup, so a request for a missing file counts as a read too.
    // An empty optional stands for a file that is not there.
    const auto reader = [&](const std::string& path) -> std::optional<std::string> {
      read.push_back(path);
      const auto it = kFiles.find(path);
      if (it == kFiles.end()) return std::nullopt;
      return it->second;
    };
    EXPECT_EQ(checksums::CheckSums(c.sums, reader, checksums::Stop::Never), c.issues);
    // Stopping at the first issue reads no file listed after it.
    read.clear();
    const auto first = checksums::CheckSums(c.sums, reader, checksums::Stop::AtFirst);
    ASSERT_EQ(first.size(), c.issues.empty() ? 0u : 1u);
    if (first.empty()) continue;
    EXPECT_EQ(first[0], c.issues[0]);
    EXPECT_LE(read.size(), first[0].line);
  }
}

TEST(Sha256Sums, DescribesEachIssueWithTheFileName) {
  EXPECT_EQ(checksums::Describe({Kind::Malformed, 3, ""}), "line 3 is no \"SHA256  file\" line");
  EXPECT_EQ(checksums::Describe({Kind::Differs, 1, "x"}),
            "does not match its SHA-256 sum in SHA256SUMS (changed or damaged)");
  EXPECT_EQ(checksums::Describe({Kind::ListedTwice, 4, "x"}),
            "is listed twice in SHA256SUMS (again on line 4)");
}

}  // namespace
