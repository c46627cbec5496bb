// A small reader of rich text (RTF) as word processors save it: it keeps the
// paragraphs and, per run of text, bold, italic, underline, font size and
// colour, and drops everything else (fonts, styles, pictures, document
// information, fields' instructions, unknown destinations).
//
// Any bytes are accepted: unknown control words are ignored, unbalanced
// braces are tolerated, group nesting deeper than kMaxDepth keeps the state of
// the deepest tracked group, and every number is clamped. The result never
// holds more text than the input has bytes (times the width of one UTF-8
// character). Portable; no toolkit.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace rtf {

inline constexpr int kMaxDepth = 128;

struct Colour {
  std::uint8_t red = 0, green = 0, blue = 0;
  bool operator==(const Colour&) const = default;
};

struct CharFormat {
  bool bold = false;
  bool italic = false;
  bool underline = false;
  int half_points = 0;           // font size in half points; 0: the viewer's default
  std::optional<Colour> colour;  // none: the viewer's default
  bool operator==(const CharFormat&) const = default;
};

struct Run {
  std::string text;  // UTF-8; '\n' is a line break inside the paragraph, '\t' a tab
  CharFormat format;
};

struct Paragraph {
  std::vector<Run> runs;
  std::string Text() const;  // the runs' text joined, for tests and plain views
};

struct Document {
  std::vector<Paragraph> paragraphs;
};

// True when the bytes begin (after white space) with "{\rtf".
bool IsRtf(std::string_view bytes);

// Reads RTF into paragraphs and runs. Never throws on malformed input.
Document Read(std::string_view bytes);

}  // namespace rtf
