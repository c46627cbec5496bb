// Where the system has one calling convention, the functions are called as
// the contract declares them.
#include "hidaccess/library_call.h"

namespace hid::library_call {

void Scan(void* function, HidControlRecord* table, std::uint8_t* count, std::uint16_t vid,
          std::uint16_t pid) {
  reinterpret_cast<HIDscanForDevicesFn>(function)(table, count, vid, pid);
}

std::uint8_t Transfer(void* function, HidControlRecord* record, std::uint8_t* report) {
  return reinterpret_cast<HIDreadDeviceFn>(function)(record, report);
}

std::uint32_t ScanProblem(void* function, char* text, std::uint32_t size) {
  return reinterpret_cast<HIDscanProblemFn>(function)(text, size);
}

}  // namespace hid::library_call
