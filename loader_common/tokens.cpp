/*
 * Takes fields off the front of the caller's string, which each cut shortens, so repeated calls
 * walk through a list. A number goes through trimming, the length limit and comma removal before
 * it is parsed. Bad input is not reported: it ends the digits early or gives 0.
 */
#include "loader_common/tokens.h"

#include <algorithm>
#include <limits>

namespace loader {
namespace {

constexpr std::size_t kMaxTokenLength = 255;

bool IsBlank(char c) { return static_cast<unsigned char>(c) <= 0x20; }

std::string Trimmed(const std::string& token) {
  const auto first = std::find_if_not(token.begin(), token.end(), IsBlank);
  const auto last = std::find_if_not(token.rbegin(), token.rend(), IsBlank).base();
  // In an all-blank token `first` is the end and `last` the beginning, so the result is empty.
  return first < last ? std::string(first, last) : std::string();
}

int DigitValue(char c, int base) {
  // 99 is above both bases, so a character that is no digit falls out as -1, as 'a' (10) does in
  // base 10.
  int value = 99;
  if (c >= '0' && c <= '9') value = c - '0';
  if (c >= 'a' && c <= 'f') value = c - 'a' + 10;
  if (c >= 'A' && c <= 'F') value = c - 'A' + 10;
  return value < base ? value : -1;
}

// Length of the hex prefix at `at`, 0 when there is none.
std::size_t HexPrefixLength(const std::string& token, std::size_t at) {
  if (at >= token.size()) return 0;
  const char c = token[at];
  if (c == '$' || c == 'x' || c == 'X') return 1;
  if (c == '0' && at + 1 < token.size() && (token[at + 1] == 'x' || token[at + 1] == 'X')) {
    return 2;
  }
  return 0;
}

std::int32_t ReadNumber(const std::string& token) {
  std::size_t at = 0;
  bool negative = false;
  if (at < token.size() && (token[at] == '+' || token[at] == '-')) {
    negative = token[at] == '-';
    ++at;
  }
  const std::size_t prefix = HexPrefixLength(token, at);
  const int base = prefix > 0 ? 16 : 10;
  at += prefix;
  constexpr std::int64_t kMax = std::numeric_limits<std::int32_t>::max();
  std::int64_t value = 0;
  for (; at < token.size(); ++at) {
    const int digit = DigitValue(token[at], base);
    if (digit < 0) break;
    // Clamping at each digit keeps the next product within 64 bits, however long the token; since
    // the sign comes later, the lowest result is -2147483647.
    value = std::min(value * base + digit, kMax);
  }
  const bool whole = at == token.size();
  return static_cast<std::int32_t>(negative && whole ? -value : value);
}

}  // namespace

void CutToken(std::string& text, char separator, std::string& token) {
  token.clear();
  if (text.empty()) return;
  const std::size_t at = text.find(separator);
  if (at == std::string::npos) {
    token.swap(text);
    text.clear();
    return;
  }
  token = text.substr(0, at);
  text.erase(0, at + 1);
}

std::int32_t NextNumber(std::string& text, char separator) {
  std::string token;
  CutToken(text, separator, token);
  token = Trimmed(token);
  if (token.size() > kMaxTokenLength) token.resize(kMaxTokenLength);
  // With another separator, commas count as digit grouping: "1,234;5" cut at ';' gives 1234.
  if (separator != ',') token.erase(std::remove(token.begin(), token.end(), ','), token.end());
  return ReadNumber(token);
}

}  // namespace loader
