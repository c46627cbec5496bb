/*
 * Reads and writes the counted product string in a record's raw bytes, and narrows wide text to
 * one byte per character.
 */
#include "hidaccess/record_layout.h"

#include <algorithm>

namespace hid {

std::string ReadProductString(ConstRecordBytes record) {
  // One byte holds at most 255, so the last character read is at byte 781, inside the 1040.
  const std::size_t length = record[kProductStringOffset];
  const auto* first = record.data() + kProductStringOffset + 1;
  return std::string(reinterpret_cast<const char*>(first), length);
}

void WriteProductString(RecordBytes record, std::string_view text) {
  const std::size_t length = std::min(text.size(), kProductStringMax);
  record[kProductStringOffset] = static_cast<std::uint8_t>(length);
  std::copy_n(text.begin(), length, record.begin() + kProductStringOffset + 1);
}

std::string NarrowTo8Bit(const wchar_t* text) {
  std::string out;
  if (text == nullptr) return out;
  for (; *text != L'\0'; ++text) {
    const auto code = static_cast<unsigned long>(*text);
    out.push_back(code <= 0xFF ? static_cast<char>(code) : '?');
  }
  return out;
}

}  // namespace hid
