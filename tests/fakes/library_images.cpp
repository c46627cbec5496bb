/*
 * Builds minimal ELF and PE libraries as byte strings, with the headers and tables that name the
 * exports but no code behind them. The ELF parts are appended one after another and the file
 * header gets their place last, once it is known; the PE headers have fixed places and the export
 * data follows them.
 */
#include "tests/fakes/library_images.h"

namespace testing_support {
namespace {

// Writes the low byte first, so 0x1234 in two bytes becomes 34 12. The string grows with zeros
// when the field lies past its end.
void Put(std::string& bytes, std::size_t at, std::uint64_t value, int size) {
  if (bytes.size() < at + size) bytes.resize(at + size, '\0');
  for (int i = 0; i < size; ++i) bytes[at + i] = static_cast<char>(value >> (8 * i));
}

}  // namespace

std::vector<std::string> HidFunctions() { return {"HIDscanForDevices", "HIDreadDevice", "HIDwriteDevice"}; }

std::string ElfLibrary(int bits, const std::vector<std::string>& names) {
  const bool wide = bits == 64;
  std::string bytes(wide ? 64 : 52, '\0');
  // The literal is split because the hex escape would otherwise take the E as one more digit.
  bytes.replace(0, 4,
                "\x7F"
                "ELF");
  bytes[4] = wide ? 2 : 1;
  bytes[5] = 1;
  bytes[6] = 1;
  Put(bytes, 16, 3, 2);  // a shared object
  Put(bytes, 18, wide ? 62 : 3, 2);
  // .dynstr: a leading NUL, then the names.
  const std::size_t strings = bytes.size();
  std::vector<std::size_t> name_at;
  bytes += '\0';
  for (const auto& name : names) {
    // Offsets count from the start of the string table; the first name is at 1, since 0 stands for
    // the empty name.
    name_at.push_back(bytes.size() - strings);
    bytes += name + '\0';
  }
  const std::size_t strings_size = bytes.size() - strings;
  // .dynsym: the null symbol, then a defined global function per name.
  const std::size_t entry = wide ? 24 : 16;
  // Rounds up to a multiple of 8: 81 becomes 88, and 88 stays.
  const std::size_t symbols = (bytes.size() + 7) / 8 * 8;
  bytes.resize(symbols + entry * (names.size() + 1), '\0');
  for (std::size_t i = 0; i < names.size(); ++i) {
    const std::size_t at = symbols + entry * (i + 1);
    Put(bytes, at, name_at[i], 4);
    // The two symbol layouts order their fields differently, hence the separate offsets.
    Put(bytes, at + (wide ? 4 : 12), 0x12, 1);  // global, function
    Put(bytes, at + (wide ? 6 : 14), 1, 2);     // defined in section 1
  }
  // Section headers: null, .dynsym (linked to 2), .dynstr.
  const std::size_t headers = (bytes.size() + 7) / 8 * 8;
  const std::size_t header = wide ? 64 : 40;
  bytes.resize(headers + 3 * header, '\0');
  const auto section = [&](int index, std::uint32_t type, std::size_t offset, std::size_t size,
                           std::uint32_t link, std::size_t entsize) {
    // The name field stays zero, so a reader has to find the sections by type.
    const std::size_t at = headers + index * header;
    Put(bytes, at + 4, type, 4);
    Put(bytes, at + (wide ? 24 : 16), offset, wide ? 8 : 4);
    Put(bytes, at + (wide ? 32 : 20), size, wide ? 8 : 4);
    Put(bytes, at + (wide ? 40 : 24), link, 4);
    Put(bytes, at + (wide ? 56 : 36), entsize, wide ? 8 : 4);
  };
  section(1, 11, symbols, entry * (names.size() + 1), 2, entry);
  section(2, 3, strings, strings_size, 0, 0);
  Put(bytes, wide ? 0x28 : 0x20, headers, wide ? 8 : 4);
  Put(bytes, wide ? 0x3A : 0x2E, header, 2);
  Put(bytes, wide ? 0x3C : 0x30, 3, 2);
  return bytes;
}

std::string PeLibrary(std::uint16_t machine, const std::vector<std::string>& names) {
  const bool plus = machine == 0x8664;
  std::string bytes(0x400, '\0');
  bytes[0] = 'M';
  bytes[1] = 'Z';
  Put(bytes, 0x3C, 0x40, 4);
  // The explicit length keeps the two NULs, at which a plain literal would end.
  bytes.replace(0x40, 4, std::string("PE\0\0", 4));
  Put(bytes, 0x44, machine, 2);
  Put(bytes, 0x46, 1, 2);  // one section
  // The fixed part plus 16 directory entries of 8 bytes: 112 + 128 = 240, or 96 + 128 = 224.
  const std::size_t optional_size = plus ? 240 : 224;
  Put(bytes, 0x54, optional_size, 2);
  const std::size_t optional = 0x58;
  Put(bytes, optional, plus ? 0x20B : 0x10B, 2);
  Put(bytes, optional + (plus ? 108 : 92), 16, 4);
  // .edata at address 0x1000, in the file at 0x400: the directory, the
  // table of name addresses, the names.
  constexpr std::size_t kAddress = 0x1000, kFile = 0x400;
  std::string edata(40, '\0');
  Put(edata, 20, names.size(), 4);
  Put(edata, 24, names.size(), 4);
  Put(edata, 32, kAddress + 40, 4);
  // The names follow the 40-byte directory and the address table: with three names the first is at
  // 52, address 0x1034.
  std::size_t name_at = 40 + 4 * names.size();
  for (std::size_t i = 0; i < names.size(); ++i) {
    Put(edata, 40 + 4 * i, kAddress + name_at, 4);
    name_at += names[i].size() + 1;
  }
  for (const auto& name : names) edata += name + '\0';
  // The first directory entry is the one for exports: address, then size.
  Put(bytes, optional + (plus ? 112 : 96), kAddress, 4);
  Put(bytes, optional + (plus ? 116 : 100), edata.size(), 4);
  const std::size_t table = optional + optional_size;
  bytes.replace(table, 6, ".edata");
  Put(bytes, table + 8, edata.size(), 4);
  Put(bytes, table + 12, kAddress, 4);
  Put(bytes, table + 16, edata.size(), 4);
  Put(bytes, table + 20, kFile, 4);
  // Lands at kFile because the headers above never grew the string beyond 0x400 bytes.
  bytes += edata;
  return bytes;
}

}  // namespace testing_support
