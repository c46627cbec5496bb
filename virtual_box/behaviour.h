// How the emulated bootloader answers, and which faults it shows. One set
// applies to every device of the box.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace vbox {

inline constexpr std::size_t kBlockBytes = 1024;

struct Behaviour {
  // Answered once, to the first command: "OK; Sx1x; a,b,c,d,e,f;". From then
  // on reports that start with these six bytes are commands too.
  std::optional<std::array<std::uint8_t, 6>> signature;
  // Answer a '-' command with "OK b_E=1  ".
  bool go_ahead = false;
  // Answered to every command when not empty (cut to one report).
  std::string reply_text;

  bool refuse_writes = false;
  // Blocks acknowledged at most; none means every block.
  std::optional<std::size_t> ack_limit;
  // The device leaves the bus for good once this many image blocks arrived.
  std::optional<std::size_t> vanish_after_blocks;
  // The device leaves the bus once this many image blocks arrived (a loose
  // cable, a hub that resets) and comes back bounce_ms later as a fresh
  // bootloader that never saw the image's beginning; once per device. It
  // comes back at the same place: a record that named it names it again, as
  // a device node's path does for a library that opens the node afresh.
  std::optional<std::size_t> bounce_after_blocks;
  int bounce_ms = 500;
  // Every answer, acknowledges included, is replaced by random bytes.
  bool garbage = false;

  // Least time between two accepted output reports; 0 means no pacing.
  int pace_ms = 0;
  // After a complete image the device acknowledges the last block, stays on
  // the bus this long (refusing writes), then is off the bus for restart_ms.
  int leave_ms = 100;
  int restart_ms = 200;

  // The image the transfer must deliver; a transfer is complete once it holds
  // this many bytes rounded up to whole blocks.
  std::optional<std::vector<std::uint8_t>> expected;
};

}  // namespace vbox
