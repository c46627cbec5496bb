// The file-mask matcher of the storage walk and the directory-search pattern
// matcher, checked against a plain reference. Input: name, a zero byte, mask.
#include <cctype>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "tests/fakes/work_folder.h"
#include "util/file_mask.h"

namespace {

using fuzz::Check;

constexpr std::size_t kMaxLength = 512;

char Fold(char c) { return static_cast<char>(std::toupper(static_cast<unsigned char>(c))); }

// Table-driven matching: slow and obviously right, for "*", "?" and literals.
bool ReferencePattern(std::string_view name, std::string_view pattern) {
  std::vector<bool> row(name.size() + 1, false), next(name.size() + 1);
  row[0] = true;
  for (const char p : pattern) {
    std::fill(next.begin(), next.end(), false);
    for (std::size_t n = 0; n <= name.size(); ++n) {
      if (p == '*') {
        next[n] = row[n] || (n > 0 && next[n - 1]);
      } else if (n > 0 && row[n - 1] && (p == '?' || Fold(p) == Fold(name[n - 1]))) {
        next[n] = true;
      }
    }
    row.swap(next);
  }
  return row[name.size()];
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  const std::size_t split = input.find('\0');
  const std::string_view name = input.substr(0, std::min(split, kMaxLength));
  const std::string_view mask =
      split == std::string_view::npos ? std::string_view{} : input.substr(split + 1, kMaxLength);

  Check(box_update::MatchesPattern(name, mask) == ReferencePattern(name, mask),
        "pattern match differs from the reference");
  bool has_set = mask.find('[') != std::string_view::npos;
  try {
    const bool matched = box_update::MatchesMask(name, mask);
    if (!has_set) Check(matched == ReferencePattern(name, mask), "mask match differs");
  } catch (const box_update::InvalidMask&) {
    Check(has_set, "mask without a set refused");
  }
  // The storage walk's own use: an instance id with a trailing "*".
  if (!has_set) {
    try {
      box_update::MatchesMask(name, std::string(mask) + "*");
    } catch (const box_update::InvalidMask&) {
      fuzz::Fail("mask with a trailing star refused");
    }
  }
  return 0;
}
