/*
 * Sends numeric commands as HID reports and lets the device draw the image out block by block. A
 * TransferImage call sends one block, and each acknowledge that ReadReply finds leads to the next
 * call. SendCommand reads no reply itself; that is left to ReadArgumentReplies and the main-loop
 * passes. Connection, state and image progress are all held in the session.
 */
#include "flash_loader_basic/basic_loader.h"

#include <filesystem>

#include "contracts/bootloaders.h"
#include "flash_loader_basic/basic_pauses.h"
#include "loader_common/append_log.h"
#include "loader_common/bootloader_search.h"
#include "loader_common/command_reports.h"
#include "loader_common/pass_steps.h"
#include "loader_common/text_helpers.h"

namespace loader {
namespace {

// The basic loader leaves its marker in the folder the update was started from.
std::filesystem::path MarkerFile() { return std::filesystem::path("..") / kMarkerFile; }

}  // namespace

static_assert(Loader<BasicLoader>);

void BasicLoader::Run() { RunLoader(s_, *this); }

// The transfer goes on by the device's acknowledges alone (ReadReply), so a
// pass only reads, in Transferring as while listening.
void BasicLoader::OwnPassSteps() {
  if (s_.state == LoaderState::Listening || s_.state == LoaderState::Transferring) {
    ++s_.step;
    ReadReply();
    s_.sleeper.SleepMs(kBasicLoaderPauses.after_reply_pass_ms);
  }
}

void BasicLoader::FindBootloader() {
  SearchForBootloader(s_, contracts::kBasicLoaderSearch, contracts::BasicLoaderTakes);
}

void BasicLoader::ReadArgumentReplies() {
  s_.sleeper.SleepMs(kBasicLoaderPauses.before_argument_read_ms);
  // This read can already bring an acknowledge and so send a block while the command line is still
  // being worked through.
  ReadReply();
}

void BasicLoader::SendCommand(const std::string& argument) {
  if (!s_.connected || argument.empty()) return;
  const char command = argument[0];
  const NumericFields fields = ReadNumericFields(argument);
  // A refused command is logged but not written, and skips the pauses too. The check must precede
  // the casts, which would cut 256 down to 0.
  if (!fields.FitBytes()) {
    LogRefusedCommand(argument, kNumberOutOfRange);
    return;
  }
  const auto& n = fields.numbers;
  hid::Report report = NumericReport(command, static_cast<std::uint8_t>(n[0]),
                                     static_cast<std::uint8_t>(n[1]), static_cast<std::uint8_t>(n[2]));
  const bool written = s_.hid.Write(s_.selected, report);
  // This pause adds to the two below, so a '-' command takes 200 + 20 + 10 = 230 ms and any other
  // takes 30 ms.
  if (command == '-') s_.sleeper.SleepMs(kBasicLoaderPauses.after_dash_command_ms);
  s_.sleeper.SleepMs(kBasicLoaderPauses.after_command_write_ms);
  const std::string text = NumericCommandText(command, n[0], n[1], n[2]);
  AppendLogLine(kSendLog, (written ? " HID Send  " : "not HID Send  ") + text);
  s_.sleeper.SleepMs(kBasicLoaderPauses.after_command_ms);
}

void BasicLoader::ReadReply() {
  if (!s_.connected) return;
  hid::Report report{};
  if (!s_.hid.Read(s_.selected, report)) return;
  // All 64 bytes, zeros included: the device's reply is taken as it came.
  const std::string reply(report.begin(), report.end());
  // An acknowledge is not logged here. Any other report is, even one of zeros alone, since the
  // text keeps all its bytes.
  if (Contains(reply, kAckMarker)) {
    TransferImage("");
    return;
  }
  AppendLogLine(kSendLog, " HID << \"" + reply + "\" ");
}

void BasicLoader::TransferImage(const std::string& file_name) {
  if (!BeginTransferCall(s_, file_name)) return;
  SendImageBlock(s_);
  // The image is closed off as soon as its last block is sent, without waiting for that block's
  // acknowledge.
  if (s_.image.Complete()) CompleteImage(s_, MarkerFile());
}

void RunBasicLoader(LoaderSession& session) { BasicLoader(session).Run(); }

}  // namespace loader
