// The basic loader: numeric commands only, no signature, and an image sent one
// block per acknowledge of the device.
#pragma once

#include <string>

#include "loader_common/loader_state.h"

namespace loader {

class BasicLoader {
 public:
  explicit BasicLoader(LoaderSession& session) : s_(session) {}

  void Run();

  void FindBootloader();
  void ProcessCommandLine();
  void SendCommand(const std::string& argument);
  void ReadReply();
  void TransferImage(const std::string& file_name);

 private:
  void RunPass();

  LoaderSession& s_;
};

void RunBasicLoader(LoaderSession& session);

}  // namespace loader
