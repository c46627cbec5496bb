// Serves a VirtualBox on a loopback TCP port, on a thread of its own, to any
// number of HID library clients. Only 127.0.0.1 is ever bound.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "virtual_box/virtual_box.h"

namespace vbox {

class BoxServer {
 public:
  // Binds 127.0.0.1:port (0 picks a free port). On failure returns null and
  // says why in `error`.
  static std::unique_ptr<BoxServer> Listen(VirtualBox& box, std::uint16_t port, std::string& error);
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
  struct Client;
  BoxServer(VirtualBox& box, std::unique_ptr<Sockets> sockets, std::uint16_t port);
  void Serve();
  // One pass: wait, take a new client, serve every client with something to
  // read, drop the dead. False when the wait itself failed.
  bool ServeOnce();
  // Reads what `client` sent and answers it; false when it is to be dropped.
  bool ReadAndAnswer(Client& client);
  // How long one poll may wait: until the box's next timed event, 5 ms at most.
  int PollTimeoutMs();
  void Tick();
  // Answers every whole request that has arrived in `pending`, in order, with
  // `send`; false when the connection is to be dropped (out of step, or a
  // send failed). The library reconnects.
  template <typename Send>
  bool AnswerRequests(std::vector<std::uint8_t>& pending, Send send);
  std::optional<std::vector<std::uint8_t>> NextAnswer(std::vector<std::uint8_t>& pending, bool& out_of_step);

  VirtualBox& box_;
  std::unique_ptr<Sockets> sockets_;
  std::uint16_t port_;
  std::mutex mutex_;
  std::atomic<bool> stop_{false};
  std::thread thread_;
};

template <typename Send>
bool BoxServer::AnswerRequests(std::vector<std::uint8_t>& pending, Send send) {
  bool out_of_step = false;
  while (auto answer = NextAnswer(pending, out_of_step)) {
    if (!send(*answer)) return false;
  }
  return !out_of_step;
}

}  // namespace vbox
