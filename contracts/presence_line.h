// The virtual box's presence file: one line per arrival and removal of one of
// its bootloaders, appended by virtual_box and followed by the window's Linux
// device source and by the kernel and gadget boxes, which put the same
// bootloader on a USB bus of their own.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace contracts {

// The file's name in _tmp_, where the window looks for it.
inline constexpr const char* kPresenceFile = "virtual_box.events";

struct Presence {
  bool arrival = false;
  std::uint32_t id = 0;
  std::uint16_t pid = 0;
  std::string product;  // arrivals only
};

// "arrive <id> <pid> <product>" or "leave <id> <pid>", the id in decimal and
// the pid in hex.
std::string PresenceLine(const Presence& presence);
// Whatever PresenceLine writes; anything else (a cut line, a number out of
// range) is no change of presence.
std::optional<Presence> ParsePresenceLine(std::string_view line);

}  // namespace contracts
