// The rich-text reader of the instruction texts (D1.txt, D3.txt). Input: the
// file's bytes.
#include <cstdint>
#include <string>
#include <string_view>

#include "rtf/rtf_reader.h"
#include "tests/fakes/work_folder.h"

namespace {

using fuzz::Check;

// Strict UTF-8: no stray continuation bytes, no overlong or cut sequences.
bool ValidUtf8(std::string_view text) {
  for (std::size_t i = 0; i < text.size();) {
    // The cast keeps bytes from 0x80 up positive; as a signed char they would fail every range
    // test below.
    const auto lead = static_cast<unsigned char>(text[i]);
    std::size_t length = 1;
    // The smallest code point that needs this length; anything below it is an overlong form.
    std::uint32_t minimum = 0;
    if (lead >= 0xF0 && lead <= 0xF4) {
      length = 4;
      minimum = 0x10000;
    } else if (lead >= 0xE0) {
      length = 3;
      minimum = 0x800;
    } else if (lead >= 0xC2) {
      length = 2;
      minimum = 0x80;
    } else if (lead >= 0x80) {
      return false;
    }
    // Leads above 0xF4 fell into the three-byte branch above and are turned away here, together
    // with sequences cut off by the end of the text.
    if (lead > 0xF4 || i + length > text.size()) return false;
    // The shift leaves just the lead's payload bits. For E2 82 AC the mask is 0x7F >> 3 = 0x0F,
    // giving 2, then 0x82, then 0x20AC, which is above the minimum of 0x800.
    std::uint32_t code = length == 1 ? lead : lead & (0x7F >> length);
    for (std::size_t k = 1; k < length; ++k) {
      const auto next = static_cast<unsigned char>(text[i + k]);
      if ((next & 0xC0) != 0x80) return false;
      code = code << 6 | (next & 0x3F);
    }
    if (code < minimum || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) return false;
    i += length;
  }
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  // The answer is not used; the call is there to run the detector over the same bytes.
  rtf::IsRtf(bytes);
  const rtf::Document document = rtf::Read(bytes);
  std::size_t text = 0;
  for (const auto& paragraph : document.paragraphs) {
    for (const auto& run : paragraph.runs) {
      text += run.text.size();
      Check(ValidUtf8(run.text), "a run is not valid UTF-8");
      Check(run.format.half_points >= 0, "negative font size");
    }
    Check(paragraph.Text().size() <= 4 * size + 4, "paragraph longer than its input allows");
  }
  // The bound covers all runs together, so text repeated across paragraphs would show here even
  // where each paragraph keeps within its own limit.
  Check(text <= 4 * size, "more text than the input can hold");
  return 0;
}
