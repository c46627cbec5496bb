// The SHA256SUMS file of an update package: one "SUM  PATH" line per file,
// the form `sha256sum -c` reads, PATH relative to the package's top folder
// with '/' between folders. package_update writes and checks it; box_update
// checks it before it runs an update script.
#pragma once

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace checksums {

inline constexpr const char* kSumsFile = "SHA256SUMS";

// One line of the file.
std::string SumsLine(const std::string& sum, const std::string& path);

struct SumsIssue {
  enum class Kind {
    Malformed,    // no "SUM  PATH" line
    Outside,      // an absolute path or one with "..": no file of the package
    ListedTwice,  // the path was listed on an earlier line
    Missing,      // the file is not there (or cannot be read)
    Differs,      // the file's SHA-256 is not the listed one
  };
  Kind kind;
  std::size_t line;  // 1 for the first line
  std::string path;  // empty for a malformed line
  bool operator==(const SumsIssue&) const = default;
};

// The issue in words, without the path it concerns ("is missing").
std::string Describe(const SumsIssue& issue);

// A listed file's bytes, or nothing when it is not there.
using ReadListed = std::function<std::optional<std::string>(const std::string& path)>;
// A listed file's bytes where they are held already (a package in memory),
// or null when it is not there: nothing is copied to be hashed.
using FindListed = std::function<const std::string*(const std::string& path)>;

enum class Stop { AtFirst, Never };

// Every issue of the file's lines, in line order; with Stop::AtFirst only the
// first one, and no file after it is read. Each listed file is read once and
// hashed with Sha256Hex (the system's SHA-256).
std::vector<SumsIssue> CheckSums(std::string_view sums, const ReadListed& read, Stop stop);
std::vector<SumsIssue> CheckHeldSums(std::string_view sums, const FindListed& find, Stop stop);

// Every path listed on a line that can be read, in line order.
std::vector<std::string> ListedPaths(std::string_view sums);

}  // namespace checksums
