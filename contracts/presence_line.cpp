/*
 * Turns a presence record into a line of words and back. The parser takes each word off the front
 * of the same view, so action, id and pid have to be read in that order, and what remains is the
 * product.
 */
#include "contracts/presence_line.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cstdio>

namespace contracts {
namespace {

constexpr std::string_view kArrive = "arrive";
constexpr std::string_view kLeave = "leave";

// The next word, taken off the front of the line; empty when none is left.
std::string_view TakeWord(std::string_view& line) {
  const std::size_t start = line.find_first_not_of(' ');
  if (start == std::string_view::npos) {
    line = {};
    return {};
  }
  // For the last word find gives npos, which min brings down to the line's end.
  const std::size_t end = std::min(line.find(' ', start), line.size());
  const std::string_view word = line.substr(start, end - start);
  line.remove_prefix(end);
  return word;
}

template <typename T>
bool ParseWhole(std::string_view text, T& value, int base) {
  // from_chars stops at the first character that does not fit, so comparing the end refuses "12x".
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value, base);
  return !text.empty() && error == std::errc() && end == text.data() + text.size();
}

}  // namespace

std::string PresenceLine(const Presence& presence) {
  // A 16-bit pid needs at most four hex digits and the terminator.
  std::array<char, 8> pid{};
  std::snprintf(pid.data(), pid.size(), "%X", static_cast<unsigned>(presence.pid));
  std::string line =
      std::string(presence.arrival ? kArrive : kLeave) + " " + std::to_string(presence.id) + " " + pid.data();
  if (presence.arrival) line += " " + presence.product;
  return line;
}

std::optional<Presence> ParsePresenceLine(std::string_view line) {
  Presence presence;
  const std::string_view action = TakeWord(line);
  if (action != kArrive && action != kLeave) return std::nullopt;
  presence.arrival = action == kArrive;
  if (!ParseWhole(TakeWord(line), presence.id, 10) || !ParseWhole(TakeWord(line), presence.pid, 16)) {
    return std::nullopt;
  }
  if (presence.arrival) {
    const std::size_t start = line.find_first_not_of(' ');
    // The product keeps its inner spaces: "arrive 7 572A F HID" gives "F HID".
    if (start != std::string_view::npos) presence.product = line.substr(start);
  }
  return presence;
}

}  // namespace contracts
