// The main loop both loaders run. The loop is shared and calls the loader for
// what differs between them (the Loader contract below); a loader never calls
// back into the loop. Each step of a pass tests the state afresh, so a change
// made by an earlier step of the pass is seen.
#pragma once

#include <concepts>
#include <cstdint>
#include <filesystem>
#include <string>

#include "loader_common/append_log.h"
#include "loader_common/command_reports.h"
#include "loader_common/loader_state.h"
#include "loader_common/search_pauses.h"

namespace loader {

// What a loader hands the shared loop. Every call runs on the one thread of
// the run, works on the loader's LoaderSession, paces itself with the
// session's sleeper and reports failures only through the state and the logs.
template <typename L>
concept Loader = requires(L& loader, const std::string& argument) {
  // The loader's own steps at the start of every pass: the reply read and the
  // transfer's continuation, each in the states where this loader takes it,
  // with its own pauses.
  { loader.OwnPassSteps() } -> std::same_as<void>;
  // One search for this loader's bootloader; the state becomes Connected when
  // it found one it knows, Unrecognised when the device is none of its own.
  { loader.FindBootloader() } -> std::same_as<void>;
  // One command argument: its report is sent, or it is refused and logged.
  { loader.SendCommand(argument) } -> std::same_as<void>;
  // Loads the named image and sends its first part; with an empty name, sends
  // the next part of the image already loaded.
  { loader.TransferImage(argument) } -> std::same_as<void>;
  // The reply reads that follow every argument of the command line.
  { loader.ReadArgumentReplies() } -> std::same_as<void>;
};

// The command line, once: every argument logged before it is handled, then an
// image started (the state becomes Transferring whatever that call did) or a
// command sent, then the loader's reply reads for that argument.
template <Loader L>
void RunCommandLine(LoaderSession& session, L& loader) {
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
    loader.ReadArgumentReplies();
  }
}

// Connected: log the connection, start listening and run the command line.
template <Loader L>
void ConnectedStep(LoaderSession& session, L& loader) {
  if (session.state != LoaderState::Connected) return;
  AppendLogLine(kSendLog, " StatusHID = HID_CONECT  " + std::to_string(session.step) + " ");
  session.state = LoaderState::Listening;
  RunCommandLine(session, loader);
}

// Searching: one counted search; a recognised bootloader restarts the count
// under the longer limit.
template <Loader L>
void SearchingStep(LoaderSession& session, L& loader) {
  if (session.state != LoaderState::Searching) return;
  ++session.step;
  loader.FindBootloader();
  session.sleeper.SleepMs(kSearchPauses.after_search_pass_ms);
  if (session.state == LoaderState::Connected) {
    session.step = 1;
    session.step_limit = kConnectedStepLimit;
  }
}

// Pass after pass until the run is done, the device is none of ours, or the
// step limit is passed; the progress record is kept up to date between passes.
template <Loader L>
void RunLoader(LoaderSession& session, L& loader) {
  do {
    loader.OwnPassSteps();
    ConnectedStep(session, loader);
    SearchingStep(session, loader);
    session.progress.Tick();
  } while (session.Running());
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
