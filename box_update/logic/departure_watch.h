// Remembers a box that left the bus in the middle of an image while the
// script ran. Neither loader can tell: flash_loader keeps its position, the
// library opens the node of the bootloader that came back, and the rest of
// the image goes into a bootloader that never saw its beginning; the loader
// then logs the completion as usual. The box holds a broken image, so the
// verdict must call that transfer failed whatever the logs say.
//
// What counts, from the progress file read when the box leaves:
// - no image under way (no record yet, or the last one complete): the search
//   finds the box again, or the box restarts after its image; nothing changes.
// - an image under way: that image is broken, unless the first whole record
//   read after the departure, before any HID arrival, calls the same image
//   complete: the box restarted the moment it took its last block, before
//   the loader had published the completion it writes right after that
//   block. A bootloader that has come back, or a later record, may have
//   taken the rest, which proves nothing.
// Separately, a box that left after the loader had taken it, with no image
// under way yet, is remembered as the likely cause should the transfer fail
// (flash_loader_basic waits in vain for an acknowledge from the fresh
// bootloader); a transfer that succeeds all the same is a success.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "contracts/progress_format.h"

namespace box_update {

class DepartureWatch {
 public:
  // The two transfers the verdict judges: the image (Y) and the second
  // image (T).
  enum class Transfer { Image, SecondImage };

  // A script starts: nothing has left yet.
  void Start();
  // A HID device left while the script runs. `record`: the progress file as
  // read now; `box_taken`: the loader has logged that it took a box during
  // this run; `transfer`: the one the record's image belongs to.
  void Left(const std::optional<progress::ProgressRecord>& record, bool box_taken, Transfer transfer);
  // A HID device arrived while the script runs.
  void Arrived();
  // A progress record read while the script runs (each tick, and once more
  // when it has ended); nothing when there was no whole record.
  void Progress(const std::optional<progress::ProgressRecord>& record);

  // Whether the box left in the middle of that transfer's image.
  bool Broke(Transfer transfer) const;
  // Whether a departure explains a failed transfer: one of the above, or the
  // box left after the loader had taken it, before an image was under way.
  bool LeftAfterTaken() const;

 private:
  struct Pending {
    std::string image;
    std::uint64_t length = 0;
    Transfer transfer = Transfer::Image;
  };

  void Confirm();

  std::optional<Pending> pending_;
  bool broke_image_ = false;
  bool broke_second_ = false;
  bool left_after_taken_ = false;
};

}  // namespace box_update
