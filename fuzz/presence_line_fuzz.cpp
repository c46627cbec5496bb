// The virtual box's presence line, which the window reads from a file in
// _tmp_ that anyone may write. Input: one line. What reads must write back to
// a line that reads the same.
#include <cstdint>
#include <string>
#include <string_view>

#include "contracts/presence_line.h"
#include "tests/fakes/work_folder.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view line(reinterpret_cast<const char*>(data), size);
  const auto read = contracts::ParsePresenceLine(line);
  if (!read) return 0;
  const auto again = contracts::ParsePresenceLine(contracts::PresenceLine(*read));
  fuzz::Check(again.has_value(), "a written presence line does not read back");
  fuzz::Check(again->arrival == read->arrival && again->id == read->id && again->pid == read->pid,
              "a presence line read back changed its device");
  // The product keeps its inner spaces; only the spaces before it are the separator.
  fuzz::Check(!read->arrival || again->product == read->product, "a product changed when written and read");
  return 0;
}
