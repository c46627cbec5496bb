// The one home of the device record's byte layout, shared by the programs
// (through DeviceRecord) and by every HID library of ours. The layout is a
// binary contract with libraries we do not build, so it is fixed to the byte:
// 1040 bytes, of which only the counted 8-bit product string at offset 526
// is common ground; the bytes before it belong to the library that filled
// the record, and must let it work from a byte copy.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "hidaccess/hidcontrol_abi.h"

namespace hid {

inline constexpr std::size_t kRecordSize = 1040;
// The records of one scan: a table held by the caller.
inline constexpr std::size_t kTableSize = 32;
// Every report, in and out: the bootloader has no other size.
inline constexpr std::size_t kReportSize = 64;
inline constexpr std::size_t kProductStringOffset = 526;
inline constexpr std::size_t kProductStringMax = 255;
// Bytes 0..525: the library's own, e.g. a mark and a device path.
inline constexpr std::size_t kLibraryAreaSize = kProductStringOffset;

using RecordBytes = std::span<std::uint8_t, kRecordSize>;
using ConstRecordBytes = std::span<const std::uint8_t, kRecordSize>;

static_assert(sizeof(HidControlRecord) == kRecordSize, "the C record must be 1040 bytes");

// A library's view of the record a caller handed it.
inline RecordBytes BytesOf(HidControlRecord& record) { return RecordBytes(record.bytes); }
inline ConstRecordBytes BytesOf(const HidControlRecord& record) { return ConstRecordBytes(record.bytes); }

// The counted string: a length byte, then that many 8-bit characters.
std::string ReadProductString(ConstRecordBytes record);
// Writes the counted string, cut to 255 characters; the rest is untouched.
void WriteProductString(RecordBytes record, std::string_view text);

// A USB product string as 8-bit text: each character above 0xFF (and each
// half of a UTF-16 surrogate pair) becomes '?'. Null gives "".
std::string NarrowTo8Bit(const wchar_t* text);

}  // namespace hid
