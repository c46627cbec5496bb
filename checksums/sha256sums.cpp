/*
 * Checks the lines of a sums list against the files they name. Both public checks run the same
 * loop and differ only in the callback that gives it a file's sum: one reads the file, the other
 * finds bytes already in memory. A line is tested for its form, its location, repetition, presence
 * and sum, in that order, and gets at most one issue. A file is asked for only once the earlier
 * tests have passed.
 */
#include "checksums/sha256sums.h"

#include <set>

#include "checksums/sha256.h"
#include "util/text_lines.h"

namespace checksums {
namespace {

constexpr std::size_t kHexDigits = 64;

bool IsHex(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }

char Lower(char c) { return c >= 'A' && c <= 'F' ? static_cast<char>(c - 'A' + 'a') : c; }

struct Parsed {
  std::string sum;  // lower-case hex
  std::string path;
};

// "SUM  PATH", or "SUM *PATH" as sha256sum writes it in binary mode.
std::optional<Parsed> Parse(std::string_view line) {
  // 64 digits, two separators and at least one path character make 67 the shortest length. The
  // size is tested first, which keeps the indexing here and below in range.
  if (line.size() <= kHexDigits + 2 || line[kHexDigits] != ' ') return std::nullopt;
  if (line[kHexDigits + 1] != ' ' && line[kHexDigits + 1] != '*') return std::nullopt;
  Parsed parsed;
  for (std::size_t i = 0; i < kHexDigits; ++i) {
    if (!IsHex(line[i])) return std::nullopt;
    // Lower case is what Sha256Hex gives, and Check compares the two sums as plain strings.
    parsed.sum += Lower(line[i]);
  }
  parsed.path = std::string(line.substr(kHexDigits + 2));
  return parsed;
}

// A listed path must name a file inside the package: the reader would
// otherwise hash whatever the line points at.
bool Inside(const std::string& path) {
  // The second character catches drive forms such as "C:x", which have no leading slash.
  if (path.empty() || path[0] == '/' || path[0] == '\\' || (path.size() > 1 && path[1] == ':')) return false;
  std::size_t start = 0;
  // Both kinds of slash part the path, so "a/../b" is refused at its second part while "a..b"
  // passes as an ordinary name. After a trailing slash, start equals the size and the last part is
  // empty.
  while (start <= path.size()) {
    const auto end = path.find_first_of("/\\", start);
    const auto part = path.substr(start, end == std::string::npos ? std::string::npos : end - start);
    if (part == "..") return false;
    if (end == std::string::npos) break;
    start = end + 1;
  }
  return true;
}

}  // namespace

std::string SumsLine(const std::string& sum, const std::string& path) { return sum + "  " + path + "\n"; }

std::string Describe(const SumsIssue& issue) {
  const std::string in = std::string(" in ") + kSumsFile;
  switch (issue.kind) {
    case SumsIssue::Kind::Malformed:
      return "line " + std::to_string(issue.line) + " is no \"SHA256  file\" line";
    case SumsIssue::Kind::Outside:
      return "is listed" + in + " (line " + std::to_string(issue.line) + ") but lies outside the package";
    case SumsIssue::Kind::ListedTwice:
      return "is listed twice" + in + " (again on line " + std::to_string(issue.line) + ")";
    case SumsIssue::Kind::Missing:
      return "is listed" + in + " but missing";
    case SumsIssue::Kind::Differs:
      return "does not match its SHA-256 sum" + in + " (changed or damaged)";
  }
  return {};
}

namespace {

// A listed file's SHA-256 in hex, or nothing when it is not there.
using SumOf = std::function<std::optional<std::string>(const std::string& path)>;

std::vector<SumsIssue> Check(std::string_view sums, const SumOf& sum_of, Stop stop) {
  std::vector<SumsIssue> issues;
  // Paths are compared as spelled, so "a" and "./a" count as two.
  std::set<std::string> seen;
  const auto lines = box_update::SplitLfLines(sums);
  for (std::size_t i = 0; i < lines.size() && !(stop == Stop::AtFirst && !issues.empty()); ++i) {
    const std::size_t number = i + 1;
    const auto parsed = Parse(lines[i]);
    if (!parsed) {
      issues.push_back({SumsIssue::Kind::Malformed, number, {}});
    } else if (!Inside(parsed->path)) {
      issues.push_back({SumsIssue::Kind::Outside, number, parsed->path});
    } else if (!seen.insert(parsed->path).second) {
      issues.push_back({SumsIssue::Kind::ListedTwice, number, parsed->path});
    } else if (const auto sum = sum_of(parsed->path); !sum) {
      issues.push_back({SumsIssue::Kind::Missing, number, parsed->path});
    } else if (*sum != parsed->sum) {
      // An empty sum from a failed hash ends up here too, as a parsed sum has 64 digits.
      issues.push_back({SumsIssue::Kind::Differs, number, parsed->path});
    }
  }
  return issues;
}

}  // namespace

std::vector<SumsIssue> CheckSums(std::string_view sums, const ReadListed& read, Stop stop) {
  return Check(
      sums,
      [&](const std::string& path) -> std::optional<std::string> {
        const auto bytes = read(path);
        if (!bytes) return std::nullopt;
        return Sha256Hex(*bytes);
      },
      stop);
}

std::vector<SumsIssue> CheckHeldSums(std::string_view sums, const FindListed& find, Stop stop) {
  return Check(
      sums,
      [&](const std::string& path) -> std::optional<std::string> {
        // The bytes are hashed in place, so the pointer must stay valid until Sha256Hex returns.
        const std::string* bytes = find(path);
        if (bytes == nullptr) return std::nullopt;
        return Sha256Hex(*bytes);
      },
      stop);
}

// Only the form of a line counts here: paths outside the package and repeated ones are returned as
// well.
std::vector<std::string> ListedPaths(std::string_view sums) {
  std::vector<std::string> paths;
  for (const auto line : box_update::SplitLfLines(sums)) {
    if (auto parsed = Parse(line)) paths.push_back(std::move(parsed->path));
  }
  return paths;
}

}  // namespace checksums
