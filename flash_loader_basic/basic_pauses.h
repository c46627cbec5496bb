// Every pause of the basic loader in one table, besides the search's, which
// both loaders share (loader_common/search_pauses.h). The image itself goes
// out without a pause: the device paces it with one acknowledge per block.
// The loader tests pin every value.
#pragma once

namespace loader {

struct BasicLoaderPauses {
  // After a main-loop pass that read a reply: the bootloader answers at its
  // own pace, and a read that finds nothing is retried on the next pass.
  int after_reply_pass_ms = 5;
  // After every argument of the command line, before its one reply read:
  // time for the bootloader to answer the command or take the first block.
  int before_argument_read_ms = 40;
  // After a '-' command: it makes the bootloader ready its flash, which takes
  // far longer than any other command.
  int after_dash_command_ms = 200;
  // After every command write, before it is logged as sent.
  int after_command_write_ms = 20;
  // At the end of a command, after its log line; no reply is read there.
  int after_command_ms = 10;
};

inline constexpr BasicLoaderPauses kBasicLoaderPauses{};

}  // namespace loader
