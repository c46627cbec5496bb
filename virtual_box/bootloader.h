// One appearance of the emulated bootloader on the bus: it tells commands from
// image data, queues its answers and keeps the image it received.
#pragma once

#include <cstdint>
#include <deque>
#include <random>
#include <vector>

#include "contracts/virtual_box_wire.h"
#include "virtual_box/behaviour.h"

namespace vbox {

class Bootloader {
 public:
  enum class Outcome { Refused, Accepted, Completed, Vanished };

  explicit Bootloader(const Behaviour& behaviour, std::uint32_t seed = 1);

  // One output report from the host.
  Outcome Receive(const ReportBytes& report);
  // The next input report, if one is waiting.
  std::optional<ReportBytes> TakeReply();

  const std::vector<std::uint8_t>& image() const { return image_; }
  bool ImageStarted() const { return !image_.empty(); }
  // A complete image was received; every later write is refused.
  bool Finished() const { return finished_; }

  static constexpr std::size_t kReplyQueueLimit = 64;

 private:
  bool IsCommand(const ReportBytes& report) const;
  void AnswerCommand(const ReportBytes& report);
  Outcome TakeImageData(const ReportBytes& report);
  void AcknowledgeBlock();
  void Queue(const ReportBytes& reply);
  void QueueText(std::string_view text);
  ReportBytes Garbage();

  const Behaviour& behaviour_;
  std::mt19937 random_;
  std::deque<ReportBytes> replies_;
  std::vector<std::uint8_t> image_;
  std::size_t acks_sent_ = 0;
  bool signature_sent_ = false;
  bool finished_ = false;
};

// A transfer is complete when it holds the expected image filled up with 0xFF
// to whole blocks; nullopt when no image is expected.
std::optional<std::size_t> CompleteSize(const Behaviour& behaviour);
// Does `received` hold the expected image, filled with 0xFF to its own size?
bool MatchesExpected(const std::vector<std::uint8_t>& received, const std::vector<std::uint8_t>& expected);

}  // namespace vbox
