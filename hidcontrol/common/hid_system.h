// The ports through which the HID library core reaches the system's HID
// stack. Each backend implements them (win32/ on setupapi and hid, hidraw/ on
// sysfs and the kernel's hidraw nodes); the tests use a scripted stand-in.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace hidcontrol {

// Report lengths as the HID stack gives them, report number byte included.
struct ReportLengths {
  std::size_t input = 0;
  std::size_t output = 0;
};

enum class IoResult {
  kDone,     // the whole transfer happened
  kNothing,  // the wait ran out and the transfer was called off cleanly
  kFailed,   // the device refused or has gone; a fresh handle may help
  kStuck,    // called off, but the system never confirmed it: the buffers
             // handed to it must never be freed or reused
};

// One open device handle, closed when destroyed. Transfers are framed as the
// HID stack frames them: a report number byte, then the report.
class DeviceChannel {
 public:
  virtual ~DeviceChannel() = default;
  virtual ReportLengths Lengths() const = 0;
  // Sends `framed` as one output report, waiting at most `wait_ms` where the
  // system can bound the wait.
  virtual IoResult Write(std::span<const std::uint8_t> framed, unsigned wait_ms) = 0;
  // Reads one input report of at most out.size() bytes into `out`, waiting at
  // most `wait_ms`; on kDone `got` is its length.
  virtual IoResult Read(std::span<std::uint8_t> out, unsigned wait_ms, std::size_t& got) = 0;
};

struct DeviceIds {
  std::uint16_t vid = 0;
  std::uint16_t pid = 0;
};

class HidSystem {
 public:
  virtual ~HidSystem() = default;
  // The paths of all HID interfaces present now, as UTF-8, whatever their ids.
  virtual std::vector<std::string> InterfacePaths() = 0;
  // The vendor and product id behind a path; nullopt when it cannot be asked.
  virtual std::optional<DeviceIds> Ids(const std::string& path) = 0;
  // The product string, narrowed to 8 bits; empty when there is none.
  virtual std::string Product(const std::string& path) = 0;
  // A handle for reading and writing, shared with other programs; null when
  // the device cannot be opened.
  virtual std::unique_ptr<DeviceChannel> Open(const std::string& path) = 0;
  // Whether this user may open the device at `path`: nullopt when it may;
  // otherwise why not, with the remedy, or empty while it is too soon to say
  // (a new node can be closed to the user until the system has set it up).
  virtual std::optional<std::string> Denied(const std::string&) { return std::nullopt; }
};

}  // namespace hidcontrol
