/*
 * Turns RTF bytes into paragraphs of formatted UTF-8 runs in a single forward pass. Reader takes
 * the input byte by byte: braces push and pop a group's state, a backslash starts a control word
 * or symbol, and other bytes are content. The current group's destination decides whether content
 * becomes text, builds the colour table or is dropped. Text from every source meets in Emit, which
 * picks the run and encodes the character. Malformed input raises no error: stray braces, broken
 * escapes and unknown words are passed over.
 */
#include "rtf/rtf_reader.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <climits>

namespace rtf {
namespace {

// Longer than any word compared against here, so a word cut at this length cannot match one by
// accident.
constexpr std::size_t kMaxWordLength = 32;
// Ten digits can exceed an int but fit easily in a long long, so the sum cannot overflow before it
// is clamped.
constexpr int kMaxDigits = 10;
constexpr std::size_t kMaxColours = 1024;
constexpr int kDefaultHalfPoints = 24;
constexpr int kMaxHalfPoints = 3276;
constexpr char32_t kReplacement = 0xFFFD;

// Where the text of a group goes.
enum class Destination { Text, Skip, ColourTable };

// What a "{" inherits and its "}" restores. Opening a group copies the whole state, so formatting
// and destination set inside it end with it.
struct GroupState {
  CharFormat format;
  Destination destination = Destination::Text;
  int unicode_skip = 1;  // characters that stand in for each \uN
};

// Windows-1252 in 0x80..0x9F, the code page word processors write by default;
// the rest of the upper half is Latin-1.
constexpr std::array<char16_t, 32> kCp1252High = {
    0x20AC, 0xFFFD, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0xFFFD, 0x017D, 0xFFFD, 0xFFFD, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0xFFFD, 0x017E, 0x0178};

// Example: 0x93 is entry 19 of the table, U+201C, while 0xE9 lies outside it and stays U+00E9.
char32_t FromCp1252(unsigned char byte) {
  if (byte >= 0x80 && byte < 0xA0) return kCp1252High[byte - 0x80u];
  return byte;
}

void AppendUtf8(std::string& out, char32_t c) {
  if (c > 0x10FFFF || (c >= 0xD800 && c < 0xE000)) c = kReplacement;
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    out += static_cast<char>(0xC0 | (c >> 6));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    // Three bytes carry 4, 6 and 6 bits: U+20AC becomes E2 82 AC.
    out += static_cast<char>(0xE0 | (c >> 12));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (c >> 18));
    out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
}

template <std::size_t N>
bool OneOf(std::string_view word, const std::array<std::string_view, N>& words) {
  return std::find(words.begin(), words.end(), word) != words.end();
}

// Groups whose content is never shown, when their first word names them.
constexpr std::array<std::string_view, 40> kHiddenDestinations = {"fonttbl",
                                                                  "filetbl",
                                                                  "stylesheet",
                                                                  "listtable",
                                                                  "listoverridetable",
                                                                  "revtbl",
                                                                  "rsidtbl",
                                                                  "info",
                                                                  "pict",
                                                                  "object",
                                                                  "objdata",
                                                                  "header",
                                                                  "headerl",
                                                                  "headerr",
                                                                  "headerf",
                                                                  "footer",
                                                                  "footerl",
                                                                  "footerr",
                                                                  "footerf",
                                                                  "footnote",
                                                                  "fldinst",
                                                                  "themedata",
                                                                  "colorschememapping",
                                                                  "latentstyles",
                                                                  "datastore",
                                                                  "xmlnsdecl",
                                                                  "generator",
                                                                  "shp",
                                                                  "shpinst",
                                                                  "nonshppict",
                                                                  "private",
                                                                  "xe",
                                                                  "tc",
                                                                  "template",
                                                                  "annotation",
                                                                  "atnid",
                                                                  "atnauthor",
                                                                  "bkmkstart",
                                                                  "bkmkend",
                                                                  "pn"};

// Underline styles other than plain \ul; each switches underlining on.
constexpr std::array<std::string_view, 16> kUnderlineStyles = {
    "uld",   "uldash",   "uldashd",   "uldashdd",   "uldb",      "ulhwave",    "ulldash", "ulth",
    "ulthd", "ulthdash", "ulthdashd", "ulthdashdd", "ulthldash", "ululdbwave", "ulw",     "ulwave"};

struct Special {
  std::string_view word;
  char32_t character;
};
// Cells end in a tab and TextWord ends the paragraph at "row", so a table row reads as one line of
// tab-separated text.
constexpr std::array<Special, 12> kSpecials = {{{"tab", U'\t'},
                                                {"cell", U'\t'},
                                                {"line", U'\n'},
                                                {"emdash", 0x2014},
                                                {"endash", 0x2013},
                                                {"lquote", 0x2018},
                                                {"rquote", 0x2019},
                                                {"ldblquote", 0x201C},
                                                {"rdblquote", 0x201D},
                                                {"bullet", 0x2022},
                                                {"emspace", U' '},
                                                {"enspace", U' '}}};

// -1 marks a character that is no hex digit; Symbol stops reading an escape there.
int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

bool IsLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// Serves one document only: Read moves the result out at the end. It keeps a view of the input,
// which must outlive the reader.
class Reader {
 public:
  // The base state lies under all groups, so State() works before the first "{" and after surplus
  // closing braces.
  explicit Reader(std::string_view in) : in_(in) { stack_.emplace_back(); }

  Document Read() {
    while (pos_ < in_.size()) Step();
    // Text after the last \par still makes a paragraph, but an empty rest does not, so a document
    // ending in \par gains no blank one.
    if (!paragraph_.runs.empty()) document_.paragraphs.push_back(std::move(paragraph_));
    return std::move(document_);
  }

 private:
  GroupState& State() { return stack_.back(); }

  void Step() {
    // Each step takes at least this one byte, which is why the loop in Read ends on any input.
    const char c = in_[pos_++];
    switch (c) {
      case '{':
        OpenGroup();
        return;
      case '}':
        CloseGroup();
        return;
      case '\\':
        ControlSequence();
        return;
      case '\r':
      // Raw line breaks only lay out the source. They leave group_start_ alone, so a destination
      // word may stand on the line after its brace, and they do not count as fallback characters.
      case '\n':
        return;
      default:
        group_start_ = false;
        if (ConsumeFallback()) return;
        Character(static_cast<unsigned char>(c));
    }
  }

  void OpenGroup() {
    if (stack_.size() < static_cast<std::size_t>(kMaxDepth)) {
      // The argument is an element of the same vector; push_back must cope with that even when it
      // reallocates.
      stack_.push_back(State());
    } else {
      // Past the limit groups are only counted, which bounds the memory that nested braces can
      // take. They share the deepest stored state.
      ++overflow_;
    }
    group_start_ = true;
    fallback_left_ = 0;
  }

  void CloseGroup() {
    // The counted groups are the innermost, so they close first; popping the stack instead would
    // end an outer group too early.
    if (overflow_ > 0) {
      --overflow_;
    } else if (stack_.size() > 1) {
      // The base state is never popped: a surplus "}" changes no formatting.
      stack_.pop_back();
    }
    group_start_ = false;
    fallback_left_ = 0;
  }

  // The characters after \uN that stand in for it in older readers.
  bool ConsumeFallback() {
    if (fallback_left_ == 0) return false;
    --fallback_left_;
    return true;
  }

  void ControlSequence() {
    if (pos_ >= in_.size()) return;
    if (!IsLetter(in_[pos_])) {
      Symbol(in_[pos_++]);
      return;
    }
    std::string word;
    while (pos_ < in_.size() && IsLetter(in_[pos_])) {
      // Letters beyond the limit are still consumed, or the rest of the word would show up as
      // text.
      if (word.size() < kMaxWordLength) word += in_[pos_];
      ++pos_;
    }
    bool has_parameter = false;
    long long parameter = 0;
    bool negative = false;
    // A minus belongs to the word only when a digit follows; in "\b-x" it stays text.
    if (pos_ + 1 < in_.size() && in_[pos_] == '-' && IsDigit(in_[pos_ + 1])) {
      negative = true;
      ++pos_;
    }
    for (int digits = 0; pos_ < in_.size() && IsDigit(in_[pos_]); ++pos_, ++digits) {
      has_parameter = true;
      if (digits < kMaxDigits) parameter = parameter * 10 + (in_[pos_] - '0');
    }
    // One space ends the word and is part of it; a second one is text.
    if (pos_ < in_.size() && in_[pos_] == ' ') ++pos_;
    // Clamping comes before the cast to int, so an overlong number ends at the limit instead of
    // wrapping round.
    parameter = std::clamp(negative ? -parameter : parameter, static_cast<long long>(INT_MIN),
                           static_cast<long long>(INT_MAX));
    Word(word, has_parameter, static_cast<int>(parameter));
  }

  void Symbol(char c) {
    if (c == '*') {  // an optional destination: unknown ones are not shown
      // group_start_ stays set, so the word after "\*" still counts as the group's first and
      // \colortbl can replace Skip with its own destination.
      State().destination = Destination::Skip;
      return;
    }
    group_start_ = false;
    if (c == '\'') {
      // A broken escape loses the hex digits it has, not the text after them.
      int value = 0;
      int digits = 0;
      for (; digits < 2 && pos_ < in_.size() && HexValue(in_[pos_]) >= 0; ++digits, ++pos_) {
        value = value * 16 + HexValue(in_[pos_]);
      }
      // "\'e9" gives 14 * 16 + 9 = 233. A complete escape counts as one fallback character; a
      // broken one counts as none.
      if (digits == 2 && !ConsumeFallback()) Character(static_cast<unsigned char>(value));
      return;
    }
    if (ConsumeFallback()) return;
    switch (c) {
      case '\\':
      case '{':
      case '}':
        // Goes through Character rather than straight to the text, so an escaped brace obeys the
        // destination as any other byte does.
        Character(static_cast<unsigned char>(c));
        return;
      case '~':
        Emit(0x00A0);
        return;
      case '_':
        Emit(0x2011);
        return;
      case '\r':
      case '\n':
        EndParagraph();
        return;
      default:
        return;  // optional hyphen, index entries and the like
    }
  }

  void Word(const std::string& word, bool has_parameter, int parameter) {
    // Handled before fallback and destination, because the raw bytes may contain braces and
    // backslashes that would upset the group count if parsed.
    if (word == "bin") {  // binary data: skipped whatever the destination
      const std::size_t count = has_parameter && parameter > 0 ? static_cast<std::size_t>(parameter) : 0;
      // Limited to the bytes left, so an overstated count stops at the end of the input.
      pos_ += std::min(count, in_.size() - pos_);
      group_start_ = false;
      return;
    }
    // A whole control word, with its parameter, counts as one fallback character.
    if (ConsumeFallback()) return;
    // Saved before the flag is cleared: destination names count only as the first word of a group,
    // and "info" or "object" further on hides nothing.
    const bool first_in_group = group_start_;
    group_start_ = false;
    if (first_in_group && word == "colortbl") {
      State().destination = Destination::ColourTable;
      return;
    }
    if (first_in_group && OneOf(word, kHiddenDestinations)) {
      State().destination = Destination::Skip;
      return;
    }
    switch (State().destination) {
      case Destination::Skip:
        return;
      case Destination::ColourTable:
        ColourComponent(word, parameter);
        return;
      case Destination::Text:
        TextWord(word, has_parameter, parameter);
        return;
    }
  }

  void ColourComponent(const std::string& word, int parameter) {
    // Clamped before narrowing: 300 becomes 255, where a bare cast would give 44.
    const auto value = static_cast<std::uint8_t>(std::clamp(parameter, 0, 255));
    if (word == "red") {
      colour_.red = value;
    } else if (word == "green") {
      colour_.green = value;
    } else if (word == "blue") {
      colour_.blue = value;
    } else {
      return;
    }
    colour_set_ = true;
  }

  void TextWord(const std::string& word, bool has_parameter, int parameter) {
    // Stays valid throughout, since nothing called from here pushes or pops a group.
    CharFormat& format = State().format;
    // A toggle without a number or with a nonzero one switches on: \b and \b1 set bold, \b0 clears
    // it.
    const bool on = !has_parameter || parameter != 0;
    if (word == "b") {
      format.bold = on;
    } else if (word == "i") {
      format.italic = on;
    } else if (word == "ul" || OneOf(word, kUnderlineStyles)) {
      format.underline = on;
    } else if (word == "ulnone") {
      format.underline = false;
    } else if (word == "fs") {
      // Sizes count half points, so \fs24 is 12 points. A missing, zero or negative size falls
      // back to the default.
      format.half_points =
          has_parameter && parameter > 0 ? std::min(parameter, kMaxHalfPoints) : kDefaultHalfPoints;
    } else if (word == "cf") {
      format.colour = ColourAt(has_parameter ? parameter : 0);
    } else if (word == "plain") {
      format = CharFormat{};
    } else if (word == "par" || word == "sect" || word == "page" || word == "row") {
      EndParagraph();
    } else if (word == "uc") {
      // The lower bound matters: a negative count would never reach the zero at which
      // ConsumeFallback stops swallowing text.
      State().unicode_skip = std::clamp(has_parameter ? parameter : 1, 0, 16);
    } else if (word == "u" && has_parameter) {
      Unicode(parameter);
    } else {
      for (const Special& special : kSpecials) {
        if (word == special.word) Emit(special.character);
      }
    }
  }

  std::optional<Colour> ColourAt(int index) const {
    // Index 0 means no colour of its own, as does an index past the table. The lookup happens when
    // \cf is read, so the table has to come earlier in the document.
    if (index <= 0 || static_cast<std::size_t>(index) >= colours_.size()) return std::nullopt;
    return colours_[static_cast<std::size_t>(index)];
  }

  void Unicode(int parameter) {
    const auto unit = static_cast<char32_t>(parameter < 0 ? parameter + 65536 : parameter);
    const int skip = State().unicode_skip;
    if (unit >= 0xD800 && unit < 0xDC00) {
      if (high_surrogate_ != 0) FlushSurrogate();
      // Held back until its other half arrives. The fallback between the two is swallowed without
      // reaching Emit, so it does not break the pair.
      high_surrogate_ = unit;
    } else if (unit >= 0xDC00 && unit < 0xE000 && high_surrogate_ != 0) {
      const char32_t joined = 0x10000 + ((high_surrogate_ - 0xD800) << 10) + (unit - 0xDC00);
      high_surrogate_ = 0;
      Emit(joined);
    } else {
      Emit(unit);
    }
    fallback_left_ = skip;
  }

  void FlushSurrogate() {
    // Cleared before the call, because Emit flushes a pending surrogate itself and would otherwise
    // recurse without end.
    high_surrogate_ = 0;
    Emit(kReplacement);
  }

  void Character(unsigned char byte) {
    switch (State().destination) {
      case Destination::Skip:
        return;
      case Destination::ColourTable:
        // A semicolon closes each entry, even an empty one: "\colortbl;\red255;" yields an entry
        // without colour at index 0 and the red one at index 1.
        if (byte == ';') EndColour();
        return;
      case Destination::Text:
        // Control bytes other than the tab are dropped from the text.
        if (byte < 0x20 && byte != '\t') return;
        Emit(FromCp1252(byte));
        return;
    }
  }

  void EndColour() {
    // Entries past the limit are dropped, yet the pending colour is still reset below.
    if (colours_.size() < kMaxColours) {
      colours_.push_back(colour_set_ ? std::optional<Colour>(colour_) : std::nullopt);
    }
    colour_ = Colour{};
    colour_set_ = false;
  }

  void Emit(char32_t c) {
    if (State().destination != Destination::Text) return;
    // Any other character proves that the second half is not coming, so the replacement goes out
    // first and keeps its place in the text.
    if (high_surrogate_ != 0) FlushSurrogate();
    const CharFormat& format = State().format;
    // Formats are compared by value, so "a\b\b0 c" stays one run although bold was switched on and
    // off between the letters.
    if (paragraph_.runs.empty() || !(paragraph_.runs.back().format == format)) {
      paragraph_.runs.push_back(Run{{}, format});
    }
    AppendUtf8(paragraph_.runs.back().text, c);
  }

  void EndParagraph() {
    // A \par inside a skipped group or the colour table must not split the visible text.
    if (State().destination != Destination::Text) return;
    document_.paragraphs.push_back(std::move(paragraph_));
    // A moved-from paragraph has no guaranteed content, so it is set to empty explicitly. Two \par
    // in a row yield an empty paragraph, which keeps blank lines.
    paragraph_ = Paragraph{};
  }

  std::string_view in_;
  std::size_t pos_ = 0;
  std::vector<GroupState> stack_;
  int overflow_ = 0;          // groups opened beyond kMaxDepth
  bool group_start_ = false;  // nothing but "\*" read since the last "{"
  int fallback_left_ = 0;
  char32_t high_surrogate_ = 0;
  // Indexed by \cf; an entry that named no component holds nullopt.
  std::vector<std::optional<Colour>> colours_;
  Colour colour_;
  bool colour_set_ = false;
  Document document_;
  Paragraph paragraph_;
};

}  // namespace

// Joins the runs without separators, since a run boundary marks only a change of format.
std::string Paragraph::Text() const {
  std::string text;
  for (const Run& run : runs) text += run.text;
  return text;
}

bool IsRtf(std::string_view bytes) {
  std::size_t i = 0;
  while (i < bytes.size() && std::isspace(static_cast<unsigned char>(bytes[i])) != 0) ++i;
  // i never exceeds the size, so substr cannot throw; empty or blank input compares unequal. A
  // version digit after the mark is not required.
  return bytes.substr(i, 5) == "{\\rtf";
}

// Does not ask IsRtf first: bytes without the mark are parsed by the same rules.
Document Read(std::string_view bytes) { return Reader(bytes).Read(); }

}  // namespace rtf
