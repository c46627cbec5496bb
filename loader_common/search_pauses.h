// The pauses of the bootloader search, alike in both loaders. Each loader's
// other pauses are in its own table (flash_loader/flash_pauses.h,
// flash_loader_basic/basic_pauses.h). A change here changes how both loaders
// pace the bus; the loader tests pin every value.
#pragma once

namespace loader {

struct SearchPauses {
  // After every scan, whether it found something or not: a bootloader that
  // has just come up is still settling in the system's device list, and the
  // next scan or the read of its record waits for it.
  int after_scan_ms = 25;
  // After every search pass: a box being switched into its bootloader takes
  // a while to appear, and with two scans a pass lasts at least 100 ms, so
  // the 500-pass limit gives it nearly a minute before the loader gives up.
  int after_search_pass_ms = 50;
};

inline constexpr SearchPauses kSearchPauses{};

}  // namespace loader
