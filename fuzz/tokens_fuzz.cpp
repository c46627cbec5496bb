// CutToken and NextNumber over any text and separator. Input: the separator
// byte, then the text (a command argument or a reply).
#include <charconv>
#include <cstdint>
#include <string>

#include "loader_common/tokens.h"
#include "tests/fakes/work_folder.h"

namespace {

using fuzz::Check;

// Cutting must only split: token, separator and rest give back the text.
void CheckCuts(std::string text, char separator) {
  while (!text.empty()) {
    const std::string before = text;
    std::string token = "stale";
    loader::CutToken(text, separator, token);
    Check(token.find(separator) == std::string::npos, "token holds the separator");
    if (before.find(separator) == std::string::npos) {
      Check(token == before && text.empty(), "text without separator not taken whole");
    } else {
      Check(token + separator + text == before, "cut lost or changed characters");
    }
    Check(text.size() < before.size(), "cut made no progress");
  }
  std::string token = "stale";
  loader::CutToken(text, separator, token);
  Check(token.empty(), "empty text gave a token");
}

bool PlainDigits(const std::string& token) {
  if (token.empty() || token.size() > 9) return false;
  for (const char c : token) {
    if (c < '0' || c > '9') return false;
  }
  return true;
}

// A plain decimal field reads as its value; anything reads without trapping.
void CheckNumbers(std::string text, char separator) {
  while (!text.empty()) {
    const std::size_t at = text.find(separator);
    const std::string field = text.substr(0, at);
    const std::int32_t number = loader::NextNumber(text, separator);
    if (PlainDigits(field) && (separator != ',' || field.find(',') == std::string::npos)) {
      std::int32_t expected = 0;
      std::from_chars(field.data(), field.data() + field.size(), expected);
      Check(number == expected, "plain decimal field misread");
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const char separator = static_cast<char>(data[0]);
  const std::string text(reinterpret_cast<const char*>(data + 1), size - 1);
  CheckCuts(text, separator);
  CheckNumbers(text, separator);
  CheckNumbers(text, ',');
  CheckNumbers(text, ';');
  return 0;
}
