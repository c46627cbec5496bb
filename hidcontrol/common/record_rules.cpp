/*
 * Judges by its text alone whether a path is a Windows HID interface or a hidraw node, so no
 * device is touched. Each test anchors the start of the path and then checks how it ends.
 */
#include "hidcontrol/common/record_rules.h"

#include <algorithm>
#include <cctype>

namespace hidcontrol {
namespace {

constexpr std::string_view kInterfacePrefix = "\\\\?\\";
// The HID device interface class, as setupapi ends every such path.
constexpr std::string_view kHidClassSuffix = "#{4d1e55b2-f16f-11cf-88cb-001111000030}";
constexpr std::string_view kHidrawPrefix = "/dev/hidraw";
// The kernel numbers hidraw nodes far below this.
constexpr std::size_t kMaxNodeDigits = 5;

bool EndsWithFolded(std::string_view text, std::string_view suffix) {
  if (text.size() < suffix.size()) return false;
  return std::equal(suffix.begin(), suffix.end(), text.end() - static_cast<std::ptrdiff_t>(suffix.size()),
                    [](char a, char b) {
                      // The casts keep tolower defined for chars that are negative.
                      return std::tolower(static_cast<unsigned char>(a)) ==
                             std::tolower(static_cast<unsigned char>(b));
                    });
}

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

}  // namespace

bool IsWindowsHidPath(std::string_view path) {
  // The strict comparison leaves at least one character between prefix and suffix. A NUL inside is
  // refused because a C-string call would stop there and see a different path.
  return path.size() > kInterfacePrefix.size() + kHidClassSuffix.size() &&
         path.substr(0, kInterfacePrefix.size()) == kInterfacePrefix &&
         EndsWithFolded(path, kHidClassSuffix) && path.find('\0') == std::string_view::npos;
}

bool IsHidrawPath(std::string_view path) {
  if (path.substr(0, kHidrawPrefix.size()) != kHidrawPrefix) return false;
  const std::string_view number = path.substr(kHidrawPrefix.size());
  // "/dev/hidraw12" passes; "/dev/hidraw" and "/dev/hidraw1/x" do not.
  return !number.empty() && number.size() <= kMaxNodeDigits &&
         std::all_of(number.begin(), number.end(), IsDigit);
}

}  // namespace hidcontrol
