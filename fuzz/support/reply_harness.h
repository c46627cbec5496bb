// Feeds device replies to a loader's reply reader. Input: a flags byte, a
// write-failure pattern byte, then the replies, 64 bytes each.
//   flags bits 0-1: image given before the replies (none, empty, 100 bytes,
//                   120000 bytes, i.e. more than one run of blocks)
//   flags bit 2:    a '-' command goes first (the flash loader then awaits go)
// After the replies one numeric command is sent, so that a signature taken
// from them shows in its report.
#pragma once

#include <algorithm>
#include <cstdint>
#include <string>

#include "loader_common/loader_state.h"
#include "tests/fakes/fuzz_hid.h"
#include "tests/fakes/work_folder.h"

namespace fuzz {

inline constexpr std::size_t kMaxReplies = 64;

inline void WriteReplyImages() {
  EnterWorkFolder();
  WriteFileBytes("empty.bin", "");
  std::string small(100, '\0'), large(120000, '\0');
  for (std::size_t i = 0; i < large.size(); ++i) large[i] = static_cast<char>(i * 7 + 1);
  std::copy_n(large.begin(), small.size(), small.begin());
  WriteFileBytes("small.bin", small);
  WriteFileBytes("large.bin", large);
}

inline const char* ImageName(std::uint8_t flags) {
  static const char* const kNames[] = {"", "empty.bin", "small.bin", "large.bin"};
  return kNames[flags & 3];
}

// `pass` runs what the main loop does after each reply read.
template <typename Loader, typename Pass>
void FeedReplies(const std::uint8_t* data, std::size_t size, Pass pass) {
  ClearLoaderFiles();
  if (size < 2) return;
  FuzzHid hid;
  hid.failing_writes = data[1];
  NoSleep sleeper;
  loader::LoaderSession session(hid, sleeper, {});
  Loader loader(session);
  loader.FindBootloader();
  Check(session.connected, "bootloader not recognised");
  session.state = loader::LoaderState::Listening;
  if (data[0] & 4) loader.SendCommand("-");
  const std::string image = ImageName(data[0]);
  if (!image.empty()) {
    loader.TransferImage(image);
    session.state = loader::LoaderState::Transferring;
  }
  hid.replies = ReportsFrom(data + 2, std::min(size - 2, kMaxReplies * hid::kReportSize));
  while (!hid.replies.empty()) {
    loader.ReadReply();
    pass(loader, session);
    if (session.image.Loaded()) {
      Check(session.image.position() < session.image.length() + 1024, "image position beyond the last block");
    }
    if (session.state == loader::LoaderState::Done) {
      Check(session.image.Complete(), "done before the image was complete");
    }
  }
}

}  // namespace fuzz
