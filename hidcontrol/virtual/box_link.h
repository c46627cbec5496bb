// The HID library's side of the loopback link: one connection to the virtual
// box, made on first use and made again after any failure. Portable; the
// socket itself is a LoopbackClient.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "contracts/virtual_box_wire.h"
#include "hidcontrol/virtual/loopback_client.h"

namespace hidcontrol::loopback {

struct FoundDevice {
  std::uint32_t id = 0;
  std::string product;
};

// What the library keeps in a record: a mark and the device's id on the box,
// in bytes 0 to 11, far from ProductString at 526.
inline constexpr std::array<std::uint8_t, 8> kRecordMark = {'V', 'B', 'O', 'X', 'D', 'E', 'V', '1'};
inline constexpr std::size_t kRecordIdOffset = 8;

class BoxLink {
 public:
  // All false (or empty) when the box cannot be reached.
  std::vector<FoundDevice> Scan(std::uint16_t vid, std::uint16_t pid);
  bool Read(std::uint32_t id, vbox::ReportBytes& report);
  bool Write(std::uint32_t id, const vbox::ReportBytes& report);

  static constexpr int kReceiveTimeoutMs = 1000;

 private:
  // Sends the request and receives the fixed first `size` bytes of the answer.
  bool Exchange(const std::vector<std::uint8_t>& request, std::uint8_t* answer, std::size_t size);
  bool ReceiveMore(std::uint8_t* data, std::size_t size);
  void Drop() { client_.reset(); }

  std::mutex mutex_;
  std::unique_ptr<LoopbackClient> client_;
  std::uint16_t port_ = 0;
};

// The one link of the library.
BoxLink& TheLink();

}  // namespace hidcontrol::loopback
