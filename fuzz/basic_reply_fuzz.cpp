// The basic loader's reply reader: any reply holding the acknowledge marker
// sends the next block, anything else is logged as it came. Input as in
// support/reply_harness.h.
#include "flash_loader_basic/basic_loader.h"
#include "fuzz/support/reply_harness.h"

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
  fuzz::EnterWorkFolderKeepingPaths(argc, argv);
  fuzz::WriteReplyImages();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzz::FeedReplies<loader::BasicLoader>(data, size, [](loader::BasicLoader&, loader::LoaderSession&) {});
  return 0;
}
