// A firmware image held whole in memory, followed by one block of 0xFF fill,
// and the shared halves of its transfer.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "hidaccess/hid_port.h"

namespace loader {

inline constexpr std::int32_t kBlockBytes = 1024;
inline constexpr int kWriteAttemptsPerBlock = 25;

class FirmwareImage {
 public:
  // Loads `file_name` when it names a regular file that can be read whole;
  // anything else (missing, a folder, unreadable, too large) loads nothing.
  // An empty file only restarts the position. Logs the "read file" line.
  // True when the position restarted.
  bool LoadFrom(const std::string& file_name);

  bool Loaded() const { return length_ > 0; }
  bool Complete() const { return position_ >= length_; }
  std::int32_t position() const { return position_; }
  std::int32_t length() const { return length_; }
  // The loaded image's file name as the command line gave it.
  const std::string& name() const { return name_; }
  // What a transfer with every write taken sends: whole blocks.
  std::int64_t WholeBlocks() const {
    return (static_cast<std::int64_t>(length_) + kBlockBytes - 1) / kBlockBytes * kBlockBytes;
  }

  // One block: up to 25 write attempts, ending once 1024 bytes have gone out
  // since it began. Never takes a byte from beyond the buffer.
  void SendBlock(hid::HidPort& hid, hid::DeviceRecord& device);

  // The completion lines: "STOP_LOAD" to the load log and three lines to
  // `marker_file`.
  void LogCompletion(const std::filesystem::path& marker_file) const;

 private:
  std::vector<std::uint8_t> buffer_;
  std::string name_;
  std::int32_t length_ = 0;
  std::int32_t position_ = 0;
};

}  // namespace loader
