// The steps of a main-loop pass that both loaders take alike. Each tests the
// state afresh, so a change made by an earlier step of the pass is seen.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>

#include "loader_common/append_log.h"
#include "loader_common/command_reports.h"
#include "loader_common/loader_state.h"
#include "loader_common/search_pauses.h"

namespace loader {

// Connected: log the connection, start listening and run the command line.
template <typename ProcessCommandLine>
void ConnectedStep(LoaderSession& session, ProcessCommandLine process_command_line) {
  if (session.state != LoaderState::Connected) return;
  AppendLogLine(kSendLog, " StatusHID = HID_CONECT  " + std::to_string(session.step) + " ");
  session.state = LoaderState::Listening;
  process_command_line();
}

// Searching: one counted search; a recognised bootloader restarts the count
// under the longer limit.
template <typename FindBootloader>
void SearchingStep(LoaderSession& session, FindBootloader find_bootloader) {
  if (session.state != LoaderState::Searching) return;
  ++session.step;
  find_bootloader();
  session.sleeper.SleepMs(kSearchPauses.after_search_pass_ms);
  if (session.state == LoaderState::Connected) {
    session.step = 1;
    session.step_limit = kConnectedStepLimit;
  }
}

// The command line, once: every argument logged before it is handled, then an
// image started (the state becomes Transferring whatever that call did) or a
// command sent, then the loader's reply reads for that argument.
template <typename Loader, typename ReadReplies>
void RunCommandLine(LoaderSession& session, Loader& loader, ReadReplies read_replies) {
  if (!session.connected) return;
  const std::size_t count = session.arguments.size();
  for (std::size_t i = 0; i < count; ++i) {
    const std::string& argument = session.arguments[i];
    LogParameter(i + 1, argument, count);
    if (IsImageArgument(argument)) {
      loader.TransferImage(argument);
      session.state = LoaderState::Transferring;
    } else {
      loader.SendCommand(argument);
    }
    read_replies();
  }
}

// The start of every transfer call: loads a named image, and tells whether
// anything is left to send. An image already sent whole (the image argument's
// own call finished it, or an acknowledge came late) only marks the run done:
// its completion was logged once, and nothing lies beyond it to send. A load
// that restarts the image is published as a new image with nothing written.
inline bool BeginTransferCall(LoaderSession& session, const std::string& file_name) {
  if (session.image.LoadFrom(file_name) && session.image.Loaded()) {
    session.progress.StartImage(session.image.name(),
                                static_cast<std::uint64_t>(session.image.WholeBlocks()));
  }
  if (!session.image.Loaded()) return false;
  if (session.image.Complete()) {
    session.state = LoaderState::Done;
    return false;
  }
  return true;
}

// One block of the image; what the device took of it is published as progress.
inline void SendImageBlock(LoaderSession& session) {
  session.image.SendBlock(session.hid, session.selected);
  if (!session.image.Complete()) {
    session.progress.Written(static_cast<std::uint64_t>(session.image.position()));
  }
}

// The image has gone out whole: the run is done, the completion is logged and
// then published, so a reader that sees it complete finds the lines in place.
inline void CompleteImage(LoaderSession& session, const std::filesystem::path& marker_file) {
  session.state = LoaderState::Done;
  session.image.LogCompletion(marker_file);
  session.progress.Complete(static_cast<std::uint64_t>(session.image.position()));
}

}  // namespace loader
