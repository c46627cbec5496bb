/*
 * Lists the names a library exports by walking the raw bytes of its ELF or PE tables, without
 * loading it. ExportedFunctions picks Elf or Pe by the first bytes, and both fetch numbers and
 * names through Fields, where a read past the end gives nothing and so ends the walk with nothing.
 * An empty set is a different answer: the tables were readable and offer no name.
 */
#include "package_update/exports.h"

#include <algorithm>
#include <cstdint>
#include <vector>

namespace package {
namespace {

// Reads fields of a file in one byte order; any read past the end fails the
// whole table instead of reading outside the bytes.
class Fields {
 public:
  Fields(std::string_view bytes, bool big_endian) : bytes_(bytes), big_(big_endian) {}

  std::optional<std::uint64_t> Get(std::uint64_t at, int size) const {
    // `at` is compared first so that the subtraction cannot wrap, and the sum at + size, which
    // could overflow, is never formed. `size` is at most 8, the width of the result.
    if (at > bytes_.size() || bytes_.size() - at < static_cast<std::uint64_t>(size)) return std::nullopt;
    std::uint64_t value = 0;
    for (int i = 0; i < size; ++i) {
      // Takes the most significant byte first: the little-endian bytes 50 45 00 00 are read from
      // the back and give 0x00004550.
      const auto byte = static_cast<unsigned char>(bytes_[at + (big_ ? i : size - 1 - i)]);
      value = value << 8 | byte;
    }
    return value;
  }
  // A NUL-ended name that starts at `at` and ends before `limit`.
  std::optional<std::string> Name(std::uint64_t at, std::uint64_t limit) const {
    // The NUL itself has to lie before `limit`, so a name cannot run on into whatever follows its
    // table.
    limit = std::min<std::uint64_t>(limit, bytes_.size());
    if (at >= limit) return std::nullopt;
    const auto end = bytes_.find('\0', at);
    if (end == std::string_view::npos || end >= limit) return std::nullopt;
    return std::string(bytes_.substr(at, end - at));
  }
  bool Holds(std::uint64_t at, std::uint64_t size) const {
    return at <= bytes_.size() && bytes_.size() - at >= size;
  }

 private:
  std::string_view bytes_;
  bool big_;
};

constexpr std::uint32_t kShtDynsym = 11;
constexpr int kSttFunc = 2;
constexpr int kSttGnuIfunc = 10;
constexpr int kStbGlobal = 1;
constexpr int kStbWeak = 2;

std::optional<std::set<std::string>> Elf(std::string_view bytes) {
  if (bytes.size() < 16) return std::nullopt;
  // Byte 4 is the ELF class, 1 for 32-bit and 2 for 64-bit. Byte 5 equal to 2 means big-endian;
  // other values are read as little-endian.
  const bool wide = bytes[4] == 2;
  if (bytes[4] != 1 && !wide) return std::nullopt;
  const Fields f(bytes, bytes[5] == 2);
  const int word = wide ? 8 : 4;
  // Section headers: where, how large each, how many.
  const auto shoff = f.Get(wide ? 0x28 : 0x20, word);
  const auto shentsize = f.Get(wide ? 0x3A : 0x2E, 2);
  const auto shnum = f.Get(wide ? 0x3C : 0x30, 2);
  // The smallest entry sizes reach exactly to the last field read below: 56 + 8 = 64 and 36 + 4 =
  // 40. With the next check, `section` stays inside the file for each index below shnum.
  if (!shoff || !shentsize || !shnum || *shentsize < (wide ? 64u : 40u)) return std::nullopt;
  if (!f.Holds(*shoff, *shentsize * *shnum)) return std::nullopt;
  const auto section = [&](std::uint64_t index, int field_at32, int field_at64, int size32, int size64) {
    return f.Get(*shoff + index * *shentsize + (wide ? field_at64 : field_at32), wide ? size64 : size32);
  };
  for (std::uint64_t i = 0; i < *shnum; ++i) {
    if (section(i, 4, 4, 4, 4) != kShtDynsym) continue;
    const auto offset = section(i, 16, 24, 4, 8);
    const auto size = section(i, 20, 32, 4, 8);
    const auto link = section(i, 24, 40, 4, 4);
    const auto entsize = section(i, 36, 56, 4, 8);
    // The minimum entry size also rules out zero, with which the symbol loop would never advance.
    if (!offset || !size || !link || !entsize || *entsize < (wide ? 24u : 16u) || *link >= *shnum ||
        !f.Holds(*offset, *size)) {
      return std::nullopt;
    }
    const auto str_offset = section(*link, 16, 24, 4, 8);
    const auto str_size = section(*link, 20, 32, 4, 8);
    if (!str_offset || !str_size || !f.Holds(*str_offset, *str_size)) return std::nullopt;
    std::set<std::string> names;
    // Compares what is left, since at + entsize could wrap for a huge entry size. A remainder
    // shorter than one entry is ignored.
    for (std::uint64_t at = *offset; *offset + *size - at >= *entsize; at += *entsize) {
      const auto name = f.Get(at, 4);
      const auto info = f.Get(at + (wide ? 4 : 12), 1);
      const auto shndx = f.Get(at + (wide ? 6 : 14), 2);
      if (!name || !info || !shndx) return std::nullopt;
      // One byte packs both values: 0x12 is binding 1 (global) and type 2 (function). Section
      // index 0, tested below, marks a symbol the library needs from elsewhere.
      const int bind = static_cast<int>(*info >> 4);
      const int type = static_cast<int>(*info & 0xF);
      if (*shndx == 0 || (bind != kStbGlobal && bind != kStbWeak) ||
          (type != kSttFunc && type != kSttGnuIfunc)) {
        continue;
      }
      const auto text = f.Name(*str_offset + *name, *str_offset + *str_size);
      if (!text) return std::nullopt;
      names.insert(*text);
    }
    return names;
  }
  return std::set<std::string>{};  // no dynamic symbols: nothing exported
}

struct PeSection {
  std::uint64_t address, size, offset;
};

std::optional<std::set<std::string>> Pe(std::string_view bytes) {
  const Fields f(bytes, false);
  const auto header = f.Get(0x3C, 4);
  // An empty optional also differs from the number, so an unreadable signature is refused by the
  // same test.
  if (!header || f.Get(*header, 4) != 0x00004550) return std::nullopt;  // "PE\0\0"
  const auto sections = f.Get(*header + 6, 2);
  const auto optional_size = f.Get(*header + 20, 2);
  const std::uint64_t optional = *header + 24;
  const auto magic = f.Get(optional, 2);
  if (!sections || !optional_size || !magic || (*magic != 0x10B && *magic != 0x20B)) return std::nullopt;
  // The 64-bit form of the optional header places the directory count and the export entry 16
  // bytes later: 108 instead of 92, 112 instead of 96.
  const bool plus = *magic == 0x20B;
  const auto directories = f.Get(optional + (plus ? 108 : 92), 4);
  if (!directories) return std::nullopt;
  if (*directories == 0) return std::set<std::string>{};
  const auto export_rva = f.Get(optional + (plus ? 112 : 96), 4);
  const auto export_size = f.Get(optional + (plus ? 116 : 100), 4);
  if (!export_rva || !export_size) return std::nullopt;
  if (*export_rva == 0) return std::set<std::string>{};  // no export directory

  // Addresses in the loaded image map to file offsets through the sections.
  std::vector<PeSection> table;
  const std::uint64_t first = optional + *optional_size;
  for (std::uint64_t i = 0; i < *sections; ++i) {
    const auto size = f.Get(first + i * 40 + 16, 4);
    const auto address = f.Get(first + i * 40 + 12, 4);
    const auto offset = f.Get(first + i * 40 + 20, 4);
    if (!size || !address || !offset) return std::nullopt;
    table.push_back({*address, *size, *offset});
  }
  // The file offset of `rva`, and how many bytes of the section follow it.
  const auto at = [&](std::uint64_t rva) -> std::optional<std::pair<std::uint64_t, std::uint64_t>> {
    // With address 0x1000, size 0x200 and offset 0x400, the rva 0x1010 lands at 0x410 with 0x1F0
    // bytes left. `size` is the section's size in the file, so an address in its zero-filled rest
    // maps to nothing.
    for (const auto& s : table) {
      if (rva >= s.address && rva - s.address < s.size)
        return std::make_pair(s.offset + rva - s.address, s.size - (rva - s.address));
    }
    return std::nullopt;
  };
  const auto directory = at(*export_rva);
  if (!directory || directory->second < 40) return std::nullopt;
  const auto count = f.Get(directory->first + 24, 4);
  const auto names_rva = f.Get(directory->first + 32, 4);
  if (!count || !names_rva) return std::nullopt;
  std::set<std::string> names;
  // A library may export by number only, which leaves no names to list.
  if (*count == 0) return names;
  const auto list = at(*names_rva);
  // A section header can claim more than the file holds, so the list must fit both the section and
  // the file. That check is what lets the loop dereference Get without testing it.
  if (!list || list->second / 4 < *count || !f.Holds(list->first, *count * 4)) return std::nullopt;
  for (std::uint64_t i = 0; i < *count; ++i) {
    const auto name = at(*f.Get(list->first + 4 * i, 4));
    if (!name) return std::nullopt;
    const auto text = f.Name(name->first, name->first + name->second);
    if (!text) return std::nullopt;
    names.insert(*text);
  }
  return names;
}

}  // namespace

std::optional<std::set<std::string>> ExportedFunctions(std::string_view bytes) {
  // The literal is split because \x takes every hex digit that follows, and the E of "ELF" is one.
  // substr shortens itself on files under four bytes, so these fall through to nothing.
  if (bytes.substr(0, 4) ==
      "\x7F"
      "ELF")
    return Elf(bytes);
  if (bytes.substr(0, 2) == "MZ") return Pe(bytes);
  return std::nullopt;
}

}  // namespace package
