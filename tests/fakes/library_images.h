// Smallest libraries with an export table: an ELF file with a .dynsym of
// defined global functions, a PE file with an export directory of named
// exports. Stand-ins for the HID library in packages that are checked.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace testing_support {

// A little-endian ELF library (bits 32: i386, 64: x86-64) exporting `names`.
std::string ElfLibrary(int bits, const std::vector<std::string>& names);
// A PE DLL for `machine` (0x014C x86: PE32, 0x8664 x64: PE32+) exporting `names`.
std::string PeLibrary(std::uint16_t machine, const std::vector<std::string>& names);

// The three functions of the HID library.
std::vector<std::string> HidFunctions();

}  // namespace testing_support
