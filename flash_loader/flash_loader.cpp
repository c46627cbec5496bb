/*
 * Turns command-line arguments into HID reports, reads the device's replies and streams the image.
 * The session's state links the steps: a '-' command sets AwaitingGo, a go-ahead reply then sets
 * Transferring, and from there the main-loop passes send blocks. An acknowledge also starts a run
 * of blocks, whatever the state. A signature taken from a reply is kept in the loader and stamped
 * on the commands that follow.
 */
#include "flash_loader/flash_loader.h"

#include <algorithm>

#include "contracts/bootloaders.h"
#include "contracts/log_lines.h"
#include "flash_loader/flash_pauses.h"
#include "loader_common/append_log.h"
#include "loader_common/bootloader_search.h"
#include "loader_common/command_reports.h"
#include "loader_common/pass_steps.h"
#include "loader_common/text_helpers.h"
#include "loader_common/tokens.h"

namespace loader {
namespace {

// One byte of the 64-byte report is left for the closing line feed: 63 + 1 = 64.
constexpr std::size_t kMaxTextCommand = 63;
// The two spaces at the end are part of what must match.
constexpr std::string_view kGoAhead = "b_E=1  ";
constexpr std::string_view kSignatureMark = "; Sx";
// A call sends at most 104 blocks (104 KiB, about half a second at the block
// pause) and returns, so the main loop reads the device's replies and counts
// its pass between runs of a long image rather than only at its end.
constexpr int kBlocksPerCall = 104;

bool IsTextCommand(char c) { return c == 'T' || c == 't'; }

// Zeros are dropped wherever they stand, not just at the end, so the bytes 'a', 0, 'b' give "ab".
// A report of zeros alone gives an empty text, which ReadReply takes as no reply.
std::string NonZeroBytes(const hid::Report& report) {
  std::string text;
  for (const std::uint8_t byte : report) {
    if (byte != 0) text.push_back(static_cast<char>(byte));
  }
  return text;
}

}  // namespace

static_assert(Loader<FlashLoader>);

void FlashLoader::Run() { RunLoader(s_, *this); }

void FlashLoader::OwnPassSteps() {
  if (s_.state == LoaderState::Listening || s_.state == LoaderState::AwaitingGo) {
    ++s_.step;
    ReadReply();
    s_.sleeper.SleepMs(kFlashLoaderPauses.after_reply_pass_ms);
  }
  // The state is tested afresh, so a go-ahead read just above starts the transfer in the same
  // pass, which then counts two steps.
  if (s_.state == LoaderState::Transferring) {
    ++s_.step;
    TransferImage("");
    s_.sleeper.SleepMs(kFlashLoaderPauses.after_transfer_pass_ms);
  }
}

void FlashLoader::FindBootloader() {
  SearchForBootloader(s_, contracts::kFlashLoaderSearch, contracts::FlashLoaderTakes);
}

void FlashLoader::ReadArgumentReplies() {
  for (int read = 0; read < 3; ++read) {
    s_.sleeper.SleepMs(kFlashLoaderPauses.before_argument_read_ms);
    ReadReply();
  }
}

// The argument must not be empty, which SendCommand ensures. The leading 'T' is not sent: "Tabc"
// gives 'a', 'b', 'c', 0x0A and then zeros, while a lone "T" gives a report of zeros without a
// line feed.
std::optional<FlashLoader::BuiltCommand> FlashLoader::BuildTextReport(const std::string& argument) {
  BuiltCommand built{{}, argument, argument.substr(1)};
  const std::string& text = built.text;
  if (text.size() > kMaxTextCommand) {
    LogRefusedCommand(argument, "text longer than 63 characters");
    return std::nullopt;
  }
  std::copy(text.begin(), text.end(), built.report.begin());
  if (!text.empty()) built.report[text.size()] = 0x0A;
  return built;
}

std::optional<FlashLoader::BuiltCommand> FlashLoader::BuildNumericReport(const std::string& argument) {
  const char command = argument[0];
  if (!Contains(argument, ",")) {
    // No comma: the second character stands in byte 7 as it is, and a lone
    // command character gets 0 there, followed by the usual line feed.
    const auto second = static_cast<std::uint8_t>(argument.size() > 1 ? argument[1] : 0);
    // For "R5" byte 6 is 'R', byte 7 is 0x35, byte 8 is 0x0A and byte 9 is 0. Characters after the
    // second are not put in the report.
    return BuiltCommand{NumericReport(command, second, 0x0A, 0), argument,
                        NumericCommandText(command, second, 0x0A, 0)};
  }
  const NumericFields fields = ReadNumericFields(argument);
  // The range is checked before the casts below, which would turn 256 into 0 without notice.
  if (!fields.FitBytes()) {
    LogRefusedCommand(argument, kNumberOutOfRange);
    return std::nullopt;
  }
  const auto& n = fields.numbers;
  return BuiltCommand{NumericReport(command, static_cast<std::uint8_t>(n[0]), static_cast<std::uint8_t>(n[1]),
                                    static_cast<std::uint8_t>(n[2])),
                      fields.rest, NumericCommandText(command, n[0], n[1], n[2])};
}

void FlashLoader::SendCommand(const std::string& argument) {
  if (argument.empty()) return;
  const char command = argument[0];
  auto built = IsTextCommand(command) ? BuildTextReport(argument) : BuildNumericReport(argument);
  if (!built) return;
  auto& [report, shown_argument, text] = *built;
  // Once known, the signature takes the first six bytes, where a numeric report has its prefix.
  // The logged text was made earlier and doesn't show it.
  if (signature_[0] != 0) std::copy(signature_.begin(), signature_.end(), report.begin());

  AppendLogLine(kSendLog, " HID Scom >" + shown_argument + "< S=>" + text + "<");
  const bool written = s_.hid.Write(s_.selected, report);
  if (command == '-') {
    s_.sleeper.SleepMs(kFlashLoaderPauses.after_dash_command_ms);
    // The state must change before the ReadReply at the end, which heeds a go-ahead only in
    // AwaitingGo. That read comes 224 ms after the write of a '-' command (200 + 20 + 4), and 24
    // ms after any other.
    s_.state = LoaderState::AwaitingGo;
  }
  s_.sleeper.SleepMs(kFlashLoaderPauses.after_command_write_ms);
  AppendLogLine(kSendLog, written ? " HID Send  >" + text + "<" : "not HID Send  " + text);
  s_.sleeper.SleepMs(kFlashLoaderPauses.before_command_read_ms);
  ReadReply();
}

void FlashLoader::ReadReply() {
  if (!s_.connected) return;
  hid::Report report{};
  if (!s_.hid.Read(s_.selected, report)) return;
  const std::string reply = NonZeroBytes(report);
  if (reply.empty()) return;

  // An acknowledge is handled first and alone: it goes to the load log, sends blocks and skips the
  // checks below.
  if (Contains(reply, kAckMarker)) {
    AppendLogLine(kLoadLog, contracts::kAcknowledgeLine);
    TransferImage("");
    return;
  }
  if (s_.state == LoaderState::AwaitingGo && ContainsAfterFirst(reply, kGoAhead)) {
    s_.state = LoaderState::Transferring;
  }
  // A non-zero last byte marks the signature as taken, and later replies no longer replace it.
  if (signature_[5] == 0 && ContainsAfterFirst(reply, kSignatureMark)) TakeSignature(reply);
  AppendLogLine(kSendLog, " HID <<= \"" + reply + "\" ");
}

void FlashLoader::TakeSignature(const std::string& reply) {
  std::string rest = reply;
  std::string dropped;
  CutToken(rest, 'x', dropped);
  CutToken(rest, 'x', dropped);
  CutToken(rest, ';', dropped);
  std::array<std::int32_t, 6> values{};
  for (std::size_t i = 0; i < values.size(); ++i) {
    // Five numbers end at a comma and the sixth at a semicolon. They stay 32 bits wide until the
    // range check, and signature_ is written only after all six pass, so it is never half filled.
    values[i] = NextNumber(rest, i + 1 < values.size() ? ',' : ';');
  }
  // A number that does not fit its byte makes the whole signature untrusted.
  if (std::any_of(values.begin(), values.end(), [](std::int32_t v) { return v < 0 || v > 255; })) {
    return;
  }
  std::string line = " CMD_SIGN_TMP =";
  for (std::size_t i = 0; i < values.size(); ++i) {
    signature_[i] = static_cast<std::uint8_t>(values[i]);
    line += std::to_string(values[i]) + ", ";
  }
  AppendLogLine(kSendLog, line + " ");
}

// Progress is kept in the session, so a later call goes on where this one stopped: an image of 250
// blocks takes three calls, of 104, 104 and 42 blocks.
void FlashLoader::TransferImage(const std::string& file_name) {
  if (!BeginTransferCall(s_, file_name)) return;
  for (int block = 0; block < kBlocksPerCall; ++block) {
    SendImageBlock(s_);
    s_.sleeper.SleepMs(kFlashLoaderPauses.after_block_ms);
    // Tested after the pause, so the last block also gets its time before the image is closed off.
    if (s_.image.Complete()) {
      CompleteImage(s_, kMarkerFile);
      return;
    }
  }
}

void RunFlashLoader(LoaderSession& session) { FlashLoader(session).Run(); }

}  // namespace loader
