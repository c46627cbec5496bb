// The ports through which HIDcontrol.dll's portable part reaches the Windows
// HID stack. hid_system_win.cpp implements them on setupapi and hid; the
// tests use a scripted stand-in.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace winhid {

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

// One open device handle with its own wait events, closed when destroyed.
class DeviceChannel {
 public:
  virtual ~DeviceChannel() = default;
  virtual ReportLengths Lengths() const = 0;
  // Sends `framed` as one output report, waiting at most `wait_ms`.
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
  // The paths of the HID interfaces present now, as UTF-8.
  virtual std::vector<std::string> InterfacePaths() = 0;
  // The vendor and product id behind a path; nullopt when it cannot be asked.
  virtual std::optional<DeviceIds> Ids(const std::string& path) = 0;
  // The product string, narrowed to 8 bits; empty when there is none.
  virtual std::string Product(const std::string& path) = 0;
  // A handle for reading and writing, shared with other programs; null when
  // the device cannot be opened.
  virtual std::unique_ptr<DeviceChannel> Open(const std::string& path) = 0;
};

}  // namespace winhid
