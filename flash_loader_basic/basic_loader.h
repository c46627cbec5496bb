// The basic loader: numeric commands only, no signature, and an image sent one
// block per acknowledge of the device.
#pragma once

#include <string>

#include "loader_common/loader_state.h"

namespace loader {

class BasicLoader {
 public:
  explicit BasicLoader(LoaderSession& session) : s_(session) {}

  // The main loop (pass_steps.h).
  void Run();

  // The Loader contract (pass_steps.h).
  void OwnPassSteps();
  void FindBootloader();
  void SendCommand(const std::string& argument);
  void TransferImage(const std::string& file_name);
  void ReadArgumentReplies();

  void ReadReply();

 private:
  LoaderSession& s_;
};

void RunBasicLoader(LoaderSession& session);

}  // namespace loader
