// What kind of program or library a file is, from its header: a Windows PE
// file and its machine, or a Linux ELF file and its class and machine. Any
// bytes are accepted; too short or unknown headers give Format::Unknown.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace package {

struct BinaryKind {
  enum class Format { Unknown, Pe, Elf } format = Format::Unknown;
  std::uint16_t machine = 0;  // PE machine field, or ELF e_machine
  int bits = 0;               // 32 or 64; 0 when unknown
  bool operator==(const BinaryKind&) const = default;
};

inline constexpr std::uint16_t kPeMachineX86 = 0x014C;
inline constexpr std::uint16_t kPeMachineX64 = 0x8664;

BinaryKind IdentifyBinary(std::string_view bytes);
// "a 32-bit Windows (x86) file", "a 64-bit Linux (ELF) file", "no program or library".
std::string Describe(const BinaryKind& kind);

}  // namespace package
