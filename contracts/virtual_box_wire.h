// What the virtual box and its HID library say to each other over the
// loopback socket. Every request is one operation byte and a fixed-size body;
// every answer starts with the same operation byte. Numbers are little-endian.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "hidaccess/record_layout.h"

namespace vbox {

using ReportBytes = std::array<std::uint8_t, hid::kReportSize>;

// The box listens here unless its own environment variable says otherwise;
// the programs that use the library never choose.
inline constexpr std::uint16_t kDefaultPort = 47211;
inline constexpr const char* kPortVariable = "VIRTUAL_BOX_PORT";

enum class Op : std::uint8_t {
  Scan = 'S',      // vid u16, pid u16 -> count u8, then per device: id u32, length u8, product
  Read = 'R',      // id u32 -> ok u8, report[64]
  Write = 'W',     // id u32, report[64] -> ok u8
  Presence = 'P',  // nothing -> changes u32, present u8
};

// The body size that follows the operation byte of a request; nullopt for an
// unknown operation.
inline std::optional<std::size_t> RequestBodySize(std::uint8_t op) {
  switch (static_cast<Op>(op)) {
    case Op::Scan:
      return 4;
    case Op::Read:
      return 4;
    case Op::Write:
      return 4 + hid::kReportSize;
    case Op::Presence:
      return 0;
  }
  return std::nullopt;
}

inline void PutU16(std::vector<std::uint8_t>& out, std::uint16_t value) {
  out.push_back(static_cast<std::uint8_t>(value & 0xFF));
  out.push_back(static_cast<std::uint8_t>(value >> 8));
}

inline void PutU32(std::vector<std::uint8_t>& out, std::uint32_t value) {
  for (int shift = 0; shift < 32; shift += 8) out.push_back(static_cast<std::uint8_t>(value >> shift));
}

inline std::uint16_t GetU16(const std::uint8_t* in) {
  return static_cast<std::uint16_t>(in[0] | (in[1] << 8));
}

inline std::uint32_t GetU32(const std::uint8_t* in) {
  return static_cast<std::uint32_t>(in[0]) | (static_cast<std::uint32_t>(in[1]) << 8) |
         (static_cast<std::uint32_t>(in[2]) << 16) | (static_cast<std::uint32_t>(in[3]) << 24);
}

// The port from the variable when it holds a number from 1 to 65535,
// otherwise the default.
inline std::uint16_t PortFromText(const char* text) {
  if (text == nullptr || *text == '\0') return kDefaultPort;
  char* end = nullptr;
  const long value = std::strtol(text, &end, 10);
  if (*end != '\0' || value < 1 || value > 65535) return kDefaultPort;
  return static_cast<std::uint16_t>(value);
}

inline std::uint16_t ConfiguredPort() { return PortFromText(std::getenv(kPortVariable)); }

}  // namespace vbox
