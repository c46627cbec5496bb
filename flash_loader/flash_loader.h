// The flash loader: text and numeric commands, the command signature, and an
// image streamed in runs of up to 104 blocks.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>

#include "loader_common/loader_state.h"

namespace loader {

class FlashLoader {
 public:
  explicit FlashLoader(LoaderSession& session) : s_(session) {}

  // The main loop (pass_steps.h): search, run the command line once, then
  // read replies or continue the transfer pass by pass until Done or the step
  // limit.
  void Run();

  // The Loader contract (pass_steps.h).
  void OwnPassSteps();
  void FindBootloader();
  void SendCommand(const std::string& argument);
  void TransferImage(const std::string& file_name);
  void ReadArgumentReplies();

  void ReadReply();

  const std::array<std::uint8_t, 6>& signature() const { return signature_; }

 private:
  // A command ready to go: its report, the argument as the "Scom" line shows
  // it, and the command text that both send-log lines show.
  struct BuiltCommand {
    hid::Report report{};
    std::string shown_argument;
    std::string text;
  };

  // Nothing when the command was refused (and logged as refused).
  std::optional<BuiltCommand> BuildTextReport(const std::string& argument);
  std::optional<BuiltCommand> BuildNumericReport(const std::string& argument);
  void TakeSignature(const std::string& reply);

  LoaderSession& s_;
  std::array<std::uint8_t, 6> signature_{};
};

void RunFlashLoader(LoaderSession& session);

}  // namespace loader
