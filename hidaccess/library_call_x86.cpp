// 32-bit x86: every argument of the contract fits one 32-bit stack slot, and
// both conventions return in eax and keep ebx, esi, edi and ebp. The thunk
// keeps the stack pointer in edi across the call and puts it back after, so
// it does not matter whether the callee removed its arguments or not.
#include <array>

#include "hidaccess/library_call.h"

// Pushes words[count-1] .. words[0] on a 16-byte aligned stack, calls
// `function`, and puts back the stack pointer from edi. Naked: the compiler
// adds no frame of its own around these lines.
extern "C" __attribute__((naked)) std::uint32_t box_call_with_words(void* /*function*/,
                                                                    const std::uint32_t* /*words*/,
                                                                    std::uint32_t /*count*/) {
  asm(R"(
    pushl %ebp
    movl %esp, %ebp
    pushl %esi
    pushl %edi
    movl 12(%ebp), %esi
    movl 16(%ebp), %ecx
    movl %esp, %edi
    leal (,%ecx,4), %eax
    subl %eax, %esp
    andl $-16, %esp
    addl %eax, %esp
1:
    testl %ecx, %ecx
    jz 2f
    decl %ecx
    pushl (%esi,%ecx,4)
    jmp 1b
2:
    call *8(%ebp)
    movl %edi, %esp
    popl %edi
    popl %esi
    popl %ebp
    ret
)");
}

namespace hid::library_call {
namespace {

std::uint32_t Word(const void* pointer) {
  return static_cast<std::uint32_t>(reinterpret_cast<std::uintptr_t>(pointer));
}

template <std::size_t N>
std::uint32_t Call(void* function, const std::array<std::uint32_t, N>& words) {
  return box_call_with_words(function, words.data(), static_cast<std::uint32_t>(N));
}

}  // namespace

void Scan(void* function, HidControlRecord* table, std::uint8_t* count, std::uint16_t vid,
          std::uint16_t pid) {
  Call(function, std::array<std::uint32_t, 4>{Word(table), Word(count), vid, pid});
}

std::uint8_t Transfer(void* function, HidControlRecord* record, std::uint8_t* report) {
  // Only al is the result; the rest of eax is whatever the callee left there.
  return static_cast<std::uint8_t>(Call(function, std::array<std::uint32_t, 2>{Word(record), Word(report)}));
}

std::uint32_t ScanProblem(void* function, char* text, std::uint32_t size) {
  return Call(function, std::array<std::uint32_t, 2>{Word(text), size});
}

}  // namespace hid::library_call
