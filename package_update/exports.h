// The functions a library offers by name, read from its own tables: the ELF
// dynamic symbol table (.dynsym: defined global or weak functions) or the PE
// export directory (named exports). The bytes come from outside: every offset
// and count is checked against them.
#pragma once

#include <optional>
#include <set>
#include <string>
#include <string_view>

namespace package {

// The exported names, or nothing when the file is no ELF or PE file or its
// table is damaged or cut short.
std::optional<std::set<std::string>> ExportedFunctions(std::string_view bytes);

// The functions box_update and the loaders bind from the HID library.
inline constexpr const char* kHidFunctions[] = {"HIDscanForDevices", "HIDreadDevice", "HIDwriteDevice"};

}  // namespace package
