// The version label of an update script (ReadBatLabel with NextToken) and the
// line splitting every text file goes through. Input: the script's bytes.
#include <cstdint>
#include <stdexcept>
#include <string>

#include "contracts/script_label.h"
#include "tests/fakes/form_ports.h"
#include "tests/fakes/work_folder.h"
#include "util/text_lines.h"

namespace {

using fuzz::Check;

// Takes its own copy of the text, because NextToken eats it from the front. With '.', "a.b" gives
// "a" and leaves "b", which then comes back whole and leaves nothing.
void CheckNextToken(std::string source, char separator) {
  while (!source.empty()) {
    const std::string before = source;
    const std::string token = contracts::NextToken(source, separator);
    if (before.find(separator) == std::string::npos) {
      Check(token == before && source.empty(), "NextToken: text without separator not whole");
    } else {
      // Putting the parts together again proves that exactly one separator was taken, so the text
      // shrinks on each turn and the loop ends.
      Check(token + separator + source == before, "NextToken: characters lost");
    }
  }
  Check(contracts::NextToken(source, separator).empty(), "NextToken: empty gave text");
}

void CheckLines(const std::string& content) {
  const auto lines = box_update::SplitLines(content);
  for (const auto& line : lines) {
    Check(line.find_first_of("\r\n") == std::string::npos, "a line holds its ending");
  }
  // Lines are compared, not bytes, because the write gives every line the same ending.
  Check(box_update::SplitLines(box_update::JoinLinesCrLf(lines)) == lines,
        "lines changed by a write and read back");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string content(reinterpret_cast<const char*>(data), size);
  CheckLines(content);
  // The input's own first byte also serves as a separator, so unusual ones are tried on text that
  // surely holds them; empty input uses 0.
  for (const char separator : {'"', '.', static_cast<char>(size > 0 ? data[0] : 0)}) {
    CheckNextToken(content, separator);
  }

  fuzz::MemoryForm window;
  window.files.files[box_update::kMainScript] = content;
  const auto lines = box_update::SplitLines(content);
  try {
    const std::string label = window.form.ReadBatLabel(box_update::kMainScript);
    // This must come first, as lines[1] below needs a second line. An empty label passes the other
    // two checks.
    Check(lines.size() >= 2, "label read from a script without a second line");
    Check(label.find('.') == std::string::npos, "label holds a full stop");
    Check(lines[1].find(label) != std::string::npos, "label is not part of the second line");
  } catch (const std::runtime_error&) {
    // A refusal is right only when there is no second line. Exceptions of other types are not
    // caught.
    Check(lines.size() < 2, "script with a second line refused");
  }
  return 0;
}
