// The flash loader's reply reader: acknowledge, go-ahead and the command
// signature parser. Input as in support/reply_harness.h.
#include <algorithm>

#include "flash_loader/flash_loader.h"
#include "fuzz/support/reply_harness.h"

namespace {

using fuzz::Check;

// FeedReplies calls this after each reply; the name is empty because FeedReplies has already
// passed the image's name in its own first TransferImage call.
void RunPass(loader::FlashLoader& flash, loader::LoaderSession& session) {
  if (session.state == loader::LoaderState::Transferring) flash.TransferImage("");
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
  fuzz::EnterWorkFolderKeepingPaths(argc, argv);
  // Written once per process, because FeedReplies opens these images by bare name for every later
  // input.
  fuzz::WriteReplyImages();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzz::FeedReplies<loader::FlashLoader>(data, size, RunPass);
  // The signature, once taken, heads every later command report.
  fuzz::FuzzHid hid;
  fuzz::NoSleep sleeper;
  loader::LoaderSession session(hid, sleeper, {});
  loader::FlashLoader flash(session);
  flash.FindBootloader();
  // The replies go to a fresh session whose writes are not set to fail. The explicit size_t is
  // needed because 64 * 64 is an int and std::min could not deduce one type.
  if (size > 2) {
    hid.replies = fuzz::ReportsFrom(data + 2, std::min<std::size_t>(size - 2, 64 * 64));
    while (!hid.replies.empty()) flash.ReadReply();
  }
  flash.SendCommand("E,1,2,3");
  const auto& signature = flash.signature();
  const auto& report = hid.last_written;
  // A zero first byte means no signature was taken, so the report must start with the
  // six-character default prefix instead.
  if (signature[0] != 0) {
    Check(std::equal(signature.begin(), signature.end(), report.begin()),
          "signature not at the head of the report");
  } else {
    Check(std::equal(report.begin(), report.begin() + 6, "WeAct:"), "prefix lost");
  }
  // The head fills bytes 0 to 5, so the command letter lands at 6 and its arguments follow as
  // numbers, 1 and not '1'.
  Check(report[6] == 'E' && report[7] == 1 && report[8] == 2 && report[9] == 3,
        "command bytes changed by the replies");
  return 0;
}
