/*
 * Plays the device's side of an image transfer, one report at a time. Receive treats a report
 * either as a command, whose answers are queued, or as image data, which is collected and
 * acknowledged whenever a block fills up. TakeReply hands the queued answers out, oldest first.
 * The returned outcome tells the caller when the device drops off or has the complete image, after
 * which further reports are refused.
 */
#include "virtual_box/bootloader.h"

#include <algorithm>
#include <string>

namespace vbox {
namespace {

constexpr std::string_view kCommandPrefix = "WeAct:";
constexpr std::string_view kGoAheadReply = "OK b_E=1  ";

// Compares the first six bytes only, so the pointer must lead to at least six.
bool StartsWith(const ReportBytes& report, const std::uint8_t* six) {
  return std::equal(report.begin(), report.begin() + 6, six);
}

// A text command: printable text, one line feed, zeros; or all zeros ("T" alone).
bool IsTextCommand(const ReportBytes& report) {
  const auto end = std::find(report.begin(), report.end(), std::uint8_t{0x0A});
  if (end == report.end()) {
    return std::all_of(report.begin(), report.end(), [](std::uint8_t b) { return b == 0; });
  }
  if (end == report.begin()) return false;
  const bool printable =
      std::all_of(report.begin(), end, [](std::uint8_t b) { return b >= 0x20 && b < 0x7F; });
  return printable && std::all_of(end + 1, report.end(), [](std::uint8_t b) { return b == 0; });
}

std::string SignatureText(const std::array<std::uint8_t, 6>& bytes) {
  std::string text = "OK; Sx1x; ";
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    text += std::to_string(bytes[i]) + (i + 1 < bytes.size() ? "," : ";");
  }
  return text;
}

// The prefix fills bytes 0 to 5, 0x03 follows at index 6 and the rest stays zero; Garbage searches
// for exactly these first seven bytes.
ReportBytes Acknowledge() {
  ReportBytes ack{};
  std::copy(kCommandPrefix.begin(), kCommandPrefix.end(), ack.begin());
  ack[6] = 0x03;
  return ack;
}

}  // namespace

std::optional<std::size_t> CompleteSize(const Behaviour& behaviour) {
  if (!behaviour.expected || behaviour.expected->empty()) return std::nullopt;
  const std::size_t size = behaviour.expected->size();
  // Rounds up to whole blocks: 1500 bytes give 2523 / 1024 = 2 blocks, so 2048, while 1024 stays
  // 1024.
  return (size + kBlockBytes - 1) / kBlockBytes * kBlockBytes;
}

bool MatchesExpected(const std::vector<std::uint8_t>& received, const std::vector<std::uint8_t>& expected) {
  // Must come first, as the comparison below reads expected.size() bytes from received. What lies
  // beyond them has to be 0xFF padding, 548 bytes for a 1500-byte image sent as 2048.
  if (received.size() < expected.size()) return false;
  if (!std::equal(expected.begin(), expected.end(), received.begin())) return false;
  return std::all_of(received.begin() + static_cast<std::ptrdiff_t>(expected.size()), received.end(),
                     [](std::uint8_t b) { return b == 0xFF; });
}

Bootloader::Bootloader(const Behaviour& behaviour, std::uint32_t seed)
    : behaviour_(behaviour), random_(seed) {}

Bootloader::Outcome Bootloader::Receive(const ReportBytes& report) {
  if (behaviour_.refuse_writes || finished_) return Outcome::Refused;
  // Commands are looked for only until the image starts, because an image report of all zeros
  // would pass as a text command too.
  if (!ImageStarted() && IsCommand(report)) {
    AnswerCommand(report);
    return Outcome::Accepted;
  }
  return TakeImageData(report);
}

std::optional<ReportBytes> Bootloader::TakeReply() {
  if (replies_.empty()) return std::nullopt;
  const ReportBytes reply = replies_.front();
  replies_.pop_front();
  return reply;
}

bool Bootloader::IsCommand(const ReportBytes& report) const {
  if (StartsWith(report, reinterpret_cast<const std::uint8_t*>(kCommandPrefix.data()))) return true;
  // signature_sent_ is set only after a signature was found present, so the dereference relies on
  // that order.
  if (signature_sent_ && StartsWith(report, behaviour_.signature->data())) return true;
  return IsTextCommand(report);
}

void Bootloader::AnswerCommand(const ReportBytes& report) {
  // Returning here leaves signature_sent_ false, so in garbage mode the signature bytes never
  // introduce a command.
  if (behaviour_.garbage) {
    Queue(Garbage());
    return;
  }
  if (behaviour_.signature && !signature_sent_) {
    QueueText(SignatureText(*behaviour_.signature));
    signature_sent_ = true;
  }
  // Byte 6 is the one right after the six-byte prefix. A single command can queue up to three
  // answers: signature, go-ahead and reply text, in that order.
  if (behaviour_.go_ahead && report[6] == '-') QueueText(kGoAheadReply);
  if (!behaviour_.reply_text.empty()) QueueText(behaviour_.reply_text);
}

Bootloader::Outcome Bootloader::TakeImageData(const ReportBytes& report) {
  const std::size_t before = image_.size() / kBlockBytes;
  image_.insert(image_.end(), report.begin(), report.end());
  const std::size_t blocks = image_.size() / kBlockBytes;
  // Whole blocks are counted before and after the insert, so only a report that fills a block goes
  // on to the acknowledge.
  if (blocks == before) return Outcome::Accepted;
  // Checked before the acknowledge, so the block that makes the device vanish is never answered.
  if (behaviour_.vanish_after_blocks && blocks >= *behaviour_.vanish_after_blocks) {
    return Outcome::Vanished;
  }
  AcknowledgeBlock();
  const auto complete = CompleteSize(behaviour_);
  if (complete && image_.size() >= *complete) {
    finished_ = true;
    return Outcome::Completed;
  }
  return Outcome::Accepted;
}

void Bootloader::AcknowledgeBlock() {
  // Past the limit blocks are still collected, so the image can complete without its last
  // acknowledges; a limit of 0 sends none.
  if (behaviour_.ack_limit && acks_sent_ >= *behaviour_.ack_limit) return;
  ++acks_sent_;
  Queue(behaviour_.garbage ? Garbage() : Acknowledge());
}

void Bootloader::Queue(const ReportBytes& reply) {
  // Like an input endpoint nobody polls: what does not fit is lost.
  if (replies_.size() < kReplyQueueLimit) replies_.push_back(reply);
}

void Bootloader::QueueText(std::string_view text) {
  ReportBytes reply{};
  // Longer text is cut to one report, shorter text is followed by zeros.
  std::copy_n(text.begin(), std::min(text.size(), reply.size()), reply.begin());
  Queue(reply);
}

ReportBytes Bootloader::Garbage() {
  // Random bytes that never spell an acknowledge, so that garbage stays garbage.
  const ReportBytes ack = Acknowledge();
  ReportBytes reply;
  do {
    for (auto& byte : reply) byte = static_cast<std::uint8_t>(random_() & 0xFF);
  } while (std::search(reply.begin(), reply.end(), ack.begin(), ack.begin() + 7) != reply.end());
  return reply;
}

}  // namespace vbox
