// Every pause of the flash loader in one table, besides the search's, which
// both loaders share (loader_common/search_pauses.h). The device has no flow
// control of its own beyond its replies, so these sleeps are what keeps the
// loader from writing faster than the bootloader takes reports in. The loader
// tests pin every value.
#pragma once

namespace loader {

struct FlashLoaderPauses {
  // After a main-loop pass that read a reply: the bootloader answers at its
  // own pace, and a read that finds nothing is retried on the next pass.
  int after_reply_pass_ms = 5;
  // After a transfer pass: the blocks set the pace (see after_block_ms); this
  // one only yields between two calls of the transfer.
  int after_transfer_pass_ms = 1;
  // Before each of the three reply reads that follow every argument of the
  // command line: a command's answer can take more than one report.
  int before_argument_read_ms = 10;
  // After a '-' command: it makes the bootloader ready its flash, which takes
  // far longer than any other command before the go-ahead can come.
  int after_dash_command_ms = 200;
  // After every command write, before it is logged as sent.
  int after_command_write_ms = 20;
  // Before the one reply read at the end of a command.
  int before_command_read_ms = 4;
  // After each block of the image (up to 1024 bytes): the bootloader writes
  // a block to flash while the next is on its way, and this is its time.
  int after_block_ms = 5;
};

inline constexpr FlashLoaderPauses kFlashLoaderPauses{};

}  // namespace loader
