// How far the image transfer is, published for the update window while the
// loader sends: a new image at once, progress at most four times a second,
// the completion at once. Nothing of it reaches the logs or the device, and a
// record that cannot be published changes nothing but the progress file.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "contracts/progress_format.h"
#include "platform/monotonic_clock.h"

namespace loader {

// Where records go; the loaders' one replaces the progress file.
class ProgressSink {
 public:
  virtual ~ProgressSink() = default;
  // True when readers can now find `record`.
  virtual bool Publish(const progress::ProgressRecord& record) = 0;
};

class ProgressPublisher {
 public:
  static constexpr std::int64_t kLeastIntervalMs = 250;
  // Windows refuses the replace while a reader holds the file, and a reader
  // that polls without pause holds it most of the time: enough tries to get
  // through its gaps, each a few file calls, none of them waiting.
  static constexpr int kFinalAttempts = 50;

  // Until attached, every call does nothing.
  void Attach(ProgressSink& sink, platform::MonotonicClock& clock);

  // A new image (or the loaded one from its start again): `length` is what its
  // transfer will send, 0 bytes of it written so far.
  void StartImage(const std::string& image, std::uint64_t length);
  // Bytes of the image the device has taken; published once the interval since
  // the last record has passed.
  void Written(std::uint64_t bytes);
  // The completion has been logged, with `bytes` sent in all.
  void Complete(std::uint64_t bytes);
  // Publishes a record held back by the interval once the interval has
  // passed, and one whose publish just failed at once; called once per
  // main-loop pass.
  void Tick();
  // The last chance for a record not yet published, at the end of the run:
  // a few attempts, none of them waiting.
  void Finish();

 private:
  void PublishNow();

  ProgressSink* sink_ = nullptr;
  platform::MonotonicClock* clock_ = nullptr;
  progress::ProgressRecord record_;
  bool started_ = false;
  bool pending_ = false;
  bool retry_now_ = false;
  std::optional<std::int64_t> last_ms_;
};

}  // namespace loader
