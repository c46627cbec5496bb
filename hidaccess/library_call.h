// Calls into the HID library through the addresses of its functions. On
// 32-bit x86 a library may take its arguments off the stack itself (stdcall)
// or leave that to its caller (cdecl), and nothing in the file says which;
// these calls work with a library of either kind.
#pragma once

#include <cstdint>

#include "hidaccess/hidcontrol_abi.h"

namespace hid::library_call {

void Scan(void* function, HidControlRecord* table, std::uint8_t* count, std::uint16_t vid, std::uint16_t pid);
// HIDreadDevice and HIDwriteDevice.
std::uint8_t Transfer(void* function, HidControlRecord* record, std::uint8_t* report);
std::uint32_t ScanProblem(void* function, char* text, std::uint32_t size);

}  // namespace hid::library_call
