// A TCP connection to 127.0.0.1, closed when the object dies. One file per
// OS implements it (loopback_client_posix.cpp, loopback_client_win.cpp).
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

namespace hidcontrol::loopback {

class LoopbackClient {
 public:
  // Connects to 127.0.0.1:port; null when nobody listens there. Every later
  // receive gives up after `timeout_ms`.
  static std::unique_ptr<LoopbackClient> Connect(std::uint16_t port, int timeout_ms);
  ~LoopbackClient();
  LoopbackClient(const LoopbackClient&) = delete;
  LoopbackClient& operator=(const LoopbackClient&) = delete;

  bool SendAll(const std::uint8_t* data, std::size_t size);
  // Exactly `size` bytes, or false on error, time-out or a closed connection.
  bool ReceiveAll(std::uint8_t* data, std::size_t size);

 private:
  struct Handle;
  explicit LoopbackClient(std::unique_ptr<Handle> handle);
  std::unique_ptr<Handle> handle_;
};

}  // namespace hidcontrol::loopback
