/*
 * Decides whether an instruction text can be shown and how many lines it makes. Empty input is
 * refused first; RTF then passes a brace check and the RTF reader, and anything else without zero
 * bytes counts as plain text.
 */
#include "package_update/instruction_text.h"

#include <optional>

#include "rtf/rtf_reader.h"
#include "util/text_lines.h"

namespace package {
namespace {

// The reader forgives what a word processor would refuse; a package should
// not depend on that forgiveness.
std::optional<std::string> BraceDamage(const std::string& bytes) {
  long depth = 0;
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    if (bytes[i] == '\\') {
      // Skips the escaped byte, so \{ and \} do not open or close a group.
      ++i;
    } else if (bytes[i] == '{') {
      ++depth;
    } else if (bytes[i] == '}' && --depth < 0) {
      return std::string("a closing brace has no opening one");
    }
  }
  if (depth > 0) return std::string("it ends inside an open group (cut short?)");
  return std::nullopt;
}

ShownText RichText(const std::string& bytes) {
  if (auto damage = BraceDamage(bytes)) return {0, "is not readable as rich text (RTF): " + *damage};
  const auto document = rtf::Read(bytes);
  // Counts paragraphs with text only to refuse a blank document; the line count returned includes
  // the empty ones.
  std::size_t shown = 0;
  for (const auto& paragraph : document.paragraphs) shown += paragraph.Text().empty() ? 0 : 1;
  if (shown == 0) return {0, "is rich text (RTF) with no text to show"};
  return {document.paragraphs.size(), {}};
}

}  // namespace

ShownText ReadInstructionText(const std::string& bytes) {
  if (bytes.empty()) return {0, "is empty"};
  if (rtf::IsRtf(bytes)) return RichText(bytes);
  if (bytes.find('\0') != std::string::npos) {
    return {0,
            "is neither rich text (RTF) nor plain text (it holds zero bytes, like a word processor's "
            "own format); save it as RTF"};
  }
  return {box_update::SplitLines(bytes).size(), {}};
}

}  // namespace package
