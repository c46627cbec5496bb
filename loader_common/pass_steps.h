// The steps of a main-loop pass that both loaders take alike. Each tests the
// state afresh, so a change made by an earlier step of the pass is seen.
#pragma once

#include <string>

#include "loader_common/append_log.h"
#include "loader_common/loader_state.h"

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
  session.sleeper.SleepMs(50);
  if (session.state == LoaderState::Connected) {
    session.step = 1;
    session.step_limit = kConnectedStepLimit;
  }
}

}  // namespace loader
