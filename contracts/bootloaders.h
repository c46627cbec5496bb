// The box's bootloaders: the USB ids they show, the order each program scans
// for them, and what their product strings tell the programs. Adding a
// bootloader product means a line here: the loaders, the window, the package
// checker and the udev rule (written from this table when the HID library for
// real USB builds) all read it.
#pragma once

#include <cstdint>
#include <string_view>

#include "contracts/file_names.h"

namespace contracts {

// ST's vendor id, and one product id per bootloader kind.
inline constexpr std::uint16_t kVendorId = 0x0483;
inline constexpr std::uint16_t kProductIdA = 0x572A;
inline constexpr std::uint16_t kProductIdB = 0x572B;

// Every product id a bootloader shows (the udev rule opens each to the user).
inline constexpr std::uint16_t kBootloaderIds[] = {kProductIdA, kProductIdB};
// Each scan of the loaders stops at the first id that finds a device.
inline constexpr std::uint16_t kFlashLoaderSearch[] = {kProductIdB, kProductIdA};
inline constexpr std::uint16_t kBasicLoaderSearch[] = {kProductIdA, kProductIdB};
// The window asks for this id alone before it picks a script.
inline constexpr std::uint16_t kWindowScan = kProductIdA;

// What a product string says: a row applies when the string holds `marker`
// and, if given, `with` (case-sensitive, anywhere in the string).
struct BootloaderMarker {
  std::string_view marker;
  std::string_view with;
  bool flash_loader;   // the flash loader takes the device as a bootloader
  bool basic_loader;   // the basic loader does
  const char* script;  // the script the window runs for it, or nullptr
};

// The window checks the rows in order, so a later row's script wins when two
// markers occur in one string.
inline constexpr BootloaderMarker kBootloaderMarkers[] = {
    {"F HID", "Bootloader", true, true, nullptr},
    {"F KAVO", "", true, false, nullptr},
    {"F HID-2", "", false, false, kScript2_2},
    {"KAVORIN #1", "", false, false, kScript3},
};

bool MarkerApplies(const BootloaderMarker& row, std::string_view product);
bool FlashLoaderTakes(std::string_view product);
bool BasicLoaderTakes(std::string_view product);
// The script the window runs for a bootloader with this product string:
// the named bootloaders' own, `otherwise` for any other.
std::string_view ScriptFor(std::string_view product, std::string_view otherwise);

}  // namespace contracts
