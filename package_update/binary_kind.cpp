/*
 * Chooses a header reader by the leading bytes, and that reader takes machine and width from the
 * header once it knows they are inside the data. A width it cannot tell stays 0, which the
 * description then leaves out.
 */
#include "package_update/binary_kind.h"

namespace package {
namespace {

std::uint32_t Little(std::string_view bytes, std::size_t at, int size) {
  std::uint32_t value = 0;
  for (int i = size - 1; i >= 0; --i) value = value << 8 | static_cast<unsigned char>(bytes[at + i]);
  return value;
}

BinaryKind Pe(std::string_view bytes) {
  BinaryKind kind;
  if (bytes.size() < 0x40) return kind;
  const std::uint32_t header = Little(bytes, 0x3C, 4);
  // Testing `header` against the size first keeps the subtraction from wrapping; the 6 bytes are
  // the four of the PE mark and the two of the machine field.
  if (header > bytes.size() || bytes.size() - header < 6 ||
      bytes.substr(header, 4) != std::string_view("PE\0\0", 4)) {
    return kind;
  }
  kind.format = BinaryKind::Format::Pe;
  kind.machine = static_cast<std::uint16_t>(Little(bytes, header + 4, 2));
  if (kind.machine == kPeMachineX86) kind.bits = 32;
  if (kind.machine == kPeMachineX64) kind.bits = 64;
  return kind;
}

BinaryKind Elf(std::string_view bytes) {
  BinaryKind kind;
  // The machine field is bytes 18 and 19, so 20 bytes are just enough.
  if (bytes.size() < 20) return kind;
  kind.format = BinaryKind::Format::Elf;
  kind.bits = bytes[4] == 1 ? 32 : bytes[4] == 2 ? 64 : 0;
  const bool big_endian = bytes[5] == 2;
  // Byte 5 gives the byte order: in a big-endian file 00 08 at 18 reads as 8, in a little-endian
  // one as 0x0800.
  const auto low = static_cast<unsigned char>(bytes[big_endian ? 19 : 18]);
  const auto high = static_cast<unsigned char>(bytes[big_endian ? 18 : 19]);
  kind.machine = static_cast<std::uint16_t>(high << 8 | low);
  return kind;
}

}  // namespace

BinaryKind IdentifyBinary(std::string_view bytes) {
  if (bytes.substr(0, 2) == "MZ") return Pe(bytes);
  // The literal is in two pieces because a hex escape takes in every hex digit that follows, and E
  // is one.
  if (bytes.substr(0, 4) ==
      "\x7F"
      "ELF")
    return Elf(bytes);
  return {};
}

std::string Describe(const BinaryKind& kind) {
  const std::string width = kind.bits ? std::to_string(kind.bits) + "-bit " : "";
  switch (kind.format) {
    case BinaryKind::Format::Pe: {
      const std::string machine = kind.machine == kPeMachineX86   ? "x86"
                                  : kind.machine == kPeMachineX64 ? "x64"
                                                                  : "machine " + std::to_string(kind.machine);
      return "a " + width + "Windows (" + machine + ") file";
    }
    case BinaryKind::Format::Elf:
      return "a " + width + "Linux (ELF, machine " + std::to_string(kind.machine) + ") file";
    case BinaryKind::Format::Unknown:
      break;
  }
  return "no program or library";
}

}  // namespace package
