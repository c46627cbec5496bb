// Serves a VirtualBox on a loopback TCP port, on a thread of its own, to any
// number of HID library clients. Only 127.0.0.1 is ever bound.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "virtual_box/virtual_box.h"

namespace vbox {

class BoxServer {
 public:
  // Binds 127.0.0.1:port (0 picks a free port). On failure returns null and
  // says why in `error`.
  static std::unique_ptr<BoxServer> Listen(VirtualBox& box, std::uint16_t port,
                                           std::string& error);
  ~BoxServer();  // stops the thread and closes every socket
  BoxServer(const BoxServer&) = delete;
  BoxServer& operator=(const BoxServer&) = delete;

  std::uint16_t port() const { return port_; }
  void Start();
  void Stop();

  // Runs `f` on the box while the server thread keeps its hands off it.
  template <typename F>
  auto With(F&& f) {
    std::lock_guard<std::mutex> lock(mutex_);
    return f(box_);
  }

 private:
  struct Sockets;
  BoxServer(VirtualBox& box, std::unique_ptr<Sockets> sockets, std::uint16_t port);
  void Serve();
  bool ServeOnce();  // false when the listener failed

  VirtualBox& box_;
  std::unique_ptr<Sockets> sockets_;
  std::uint16_t port_;
  std::mutex mutex_;
  std::atomic<bool> stop_{false};
  std::thread thread_;
};

}  // namespace vbox
