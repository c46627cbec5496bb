/*
 * Tests a name against a wildcard mask in two steps: Compile turns the mask text into a list of
 * elements, then Match walks the name and that list side by side. Both public functions take this
 * path and differ only in whether "[" opens a set or stands for itself. Case is folded on both
 * sides, in the mask while compiling and in the name as each character is compared.
 */
#include "util/file_mask.h"

#include <string>
#include <vector>

#include "util/fold_case.h"

namespace box_update {
namespace {

// One compiled element of a mask.
struct Element {
  enum class Kind { Literal, AnyChar, AnyText, Set };
  explicit Element(Kind k, char c = 0) : kind(k), literal(c) {}
  Kind kind;
  char literal;
  std::vector<bool> set;  // by unsigned folded character; for Kind::Set
  bool negated = false;
};

// Reads the set that starts after "[" at `at`; leaves `at` after its "]".
Element CompileSet(std::string_view mask, std::size_t& at) {
  Element set(Element::Kind::Set);
  set.set.assign(256, false);
  if (at < mask.size() && mask[at] == '!') {
    set.negated = true;
    ++at;
  }
  // A "]" straight away closes an empty set: "[]" matches no character, "[!]" matches any one.
  while (at < mask.size() && mask[at] != ']') {
    const char first = Folded(mask[at]);
    char last = first;
    // In "[a-]" no range end follows the "-", so it is an ordinary member.
    if (at + 2 < mask.size() && mask[at + 1] == '-' && mask[at + 2] != ']') {
      last = Folded(mask[at + 2]);
      at += 2;
    }
    // The int counter lets the loop end even when last is 255; a reversed range such as "z-a" adds
    // nothing.
    for (int c = static_cast<unsigned char>(first); c <= static_cast<unsigned char>(last); ++c) {
      set.set[static_cast<std::size_t>(c)] = true;
    }
    ++at;
  }
  if (at >= mask.size()) throw InvalidMask("'" + std::string(mask) + "' is not a valid mask");
  ++at;
  return set;
}

std::vector<Element> Compile(std::string_view mask, bool with_sets) {
  std::vector<Element> elements;
  for (std::size_t at = 0; at < mask.size();) {
    const char c = mask[at++];
    if (c == '*') {
      elements.emplace_back(Element::Kind::AnyText);
    } else if (c == '?') {
      elements.emplace_back(Element::Kind::AnyChar);
    } else if (c == '[' && with_sets) {
      elements.push_back(CompileSet(mask, at));
    } else {
      elements.emplace_back(Element::Kind::Literal, Folded(c));
    }
  }
  return elements;
}

bool MatchesOne(const Element& e, char c) {
  switch (e.kind) {
    case Element::Kind::Literal:
      return e.literal == Folded(c);
    case Element::Kind::AnyChar:
      return true;
    case Element::Kind::Set:
      return e.set[static_cast<unsigned char>(Folded(c))] != e.negated;
    case Element::Kind::AnyText:
      break;
  }
  return false;
}

// Iterative matching with one backtrack point: the last "*" seen. Linear in
// practice and never recursive, so long names cannot exhaust the stack.
bool Match(std::string_view name, const std::vector<Element>& mask) {
  std::size_t n = 0, m = 0;
  std::size_t star = std::string_view::npos, star_n = 0;
  while (n < name.size()) {
    if (m < mask.size() && mask[m].kind == Element::Kind::AnyText) {
      star = m++;
      star_n = n;
    } else if (m < mask.size() && MatchesOne(mask[m], name[n])) {
      ++m;
      ++n;
    } else if (star != std::string_view::npos) {
      // Gives the last "*" one more character and retries what follows it: with "aab" against
      // "*ab", "b" fails on the second "a", so matching resumes from there.
      m = star + 1;
      n = ++star_n;
    } else {
      return false;
    }
  }
  while (m < mask.size() && mask[m].kind == Element::Kind::AnyText) ++m;
  // Any element left over would need a character the name no longer has.
  return m == mask.size();
}

}  // namespace

bool MatchesMask(std::string_view name, std::string_view mask) { return Match(name, Compile(mask, true)); }

bool MatchesPattern(std::string_view name, std::string_view pattern) {
  return Match(name, Compile(pattern, false));
}

}  // namespace box_update
