// The HID library's functions called through their addresses, from libraries
// of either calling convention. On 32-bit x86 a stdcall callee takes its
// arguments off the stack and a cdecl one leaves them: a caller that assumed
// the wrong one would leave the stack pointer off after every call.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "hidaccess/library_call.h"

namespace {

struct Seen {
  const void* first = nullptr;
  const void* second = nullptr;
  std::uint32_t third = 0;
  std::uint32_t fourth = 0;
};
Seen seen;

#define BOX_TEST_FUNCTIONS(CALL, SUFFIX)                                                  \
  void CALL Scan##SUFFIX(HidControlRecord* table, std::uint8_t* count, std::uint16_t vid, \
                         std::uint16_t pid) {                                             \
    seen = {table, count, vid, pid};                                                      \
    *count = 3;                                                                           \
  }                                                                                       \
  std::uint8_t CALL Transfer##SUFFIX(HidControlRecord* record, std::uint8_t* report) {    \
    seen = {record, report, 0, 0};                                                        \
    return report[0];                                                                     \
  }                                                                                       \
  std::uint32_t CALL Problem##SUFFIX(char* text, std::uint32_t size) {                    \
    seen = {text, nullptr, size, 0};                                                      \
    text[0] = 'x';                                                                        \
    return 1;                                                                             \
  }

BOX_TEST_FUNCTIONS(__stdcall, Stdcall)
BOX_TEST_FUNCTIONS(__cdecl, Cdecl)

struct Library {
  const char* convention;
  void* scan;
  void* transfer;
  void* problem;
};

// Many calls in a row: a stack pointer off by a few bytes each time soon runs
// into the locals below, which are checked after every call.
TEST(LibraryCall, EitherConventionGetsItsArgumentsAndLeavesTheStackAsItWas) {
  const Library libraries[] = {
      {"stdcall", reinterpret_cast<void*>(&ScanStdcall), reinterpret_cast<void*>(&TransferStdcall),
       reinterpret_cast<void*>(&ProblemStdcall)},
      {"cdecl", reinterpret_cast<void*>(&ScanCdecl), reinterpret_cast<void*>(&TransferCdecl),
       reinterpret_cast<void*>(&ProblemCdecl)},
  };
  for (const auto& library : libraries) {
    SCOPED_TRACE(library.convention);
    volatile std::uint32_t canary = 0x5a5aa5a5u;
    const std::string kept(40, 'k');
    HidControlRecord records[2] = {};
    for (int round = 0; round < 10000; ++round) {
      std::uint8_t count = 0;
      hid::library_call::Scan(library.scan, records, &count, 0x0483, 0x572B);
      ASSERT_EQ(count, 3);
      ASSERT_EQ(seen.first, records);
      ASSERT_EQ(seen.second, &count);
      ASSERT_EQ(seen.third, 0x0483u);
      ASSERT_EQ(seen.fourth, 0x572Bu);

      std::uint8_t report[64] = {static_cast<std::uint8_t>(round & 0xff)};
      ASSERT_EQ(hid::library_call::Transfer(library.transfer, &records[1], report), report[0]);
      ASSERT_EQ(seen.first, &records[1]);
      ASSERT_EQ(seen.second, report);

      char text[8] = {};
      ASSERT_EQ(hid::library_call::ScanProblem(library.problem, text, sizeof text), 1u);
      ASSERT_EQ(text[0], 'x');
      ASSERT_EQ(seen.third, sizeof text);
      ASSERT_EQ(canary, 0x5a5aa5a5u);
      ASSERT_EQ(kept, std::string(40, 'k'));
    }
  }
}

}  // namespace
