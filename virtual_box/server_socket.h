// The handful of socket calls the box server's loop is built from. One file
// per OS implements them (server_socket_posix.cpp, server_socket_win.cpp);
// the loop itself is portable (box_server.cpp). No call throws: failures are
// answers, and every socket closes itself when it dies.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

namespace vbox {

// A stream socket of the box server: the listener or one accepted client.
class ServerSocket {
 public:
  // The OS's own handle (a file descriptor, or a Winsock SOCKET); -1 for none
  // on both.
  using Handle = std::intptr_t;
  static constexpr Handle kNone = -1;

  ServerSocket() = default;
  explicit ServerSocket(Handle handle) : handle_(handle) {}
  ~ServerSocket() { Close(); }
  ServerSocket(ServerSocket&& other) noexcept : handle_(other.handle_) { other.handle_ = kNone; }
  ServerSocket& operator=(ServerSocket&& other) noexcept {
    std::swap(handle_, other.handle_);
    return *this;
  }
  ServerSocket(const ServerSocket&) = delete;
  ServerSocket& operator=(const ServerSocket&) = delete;

  bool Valid() const { return handle_ != kNone; }
  Handle handle() const { return handle_; }
  // Closes at once (no linger is set, so it never blocks); a failure to close
  // is ignored, and closing twice is harmless.
  void Close();

 private:
  Handle handle_ = kNone;
};

struct Listening {
  ServerSocket socket;  // not Valid() when listening failed
  std::uint16_t port = 0;
  std::string error;  // why listening failed, for the user
};

// Binds 127.0.0.1:port (0 picks a free port) and listens. Never blocks. Only
// the loopback address is ever bound.
Listening ListenOnLoopback(std::uint16_t port);

// Takes one waiting connection, with the small-packet delay switched off.
// Call it only after Poll found the listener Readable: it blocks otherwise.
// Not Valid() when the connection went away meanwhile or accepting failed.
ServerSocket Accept(const ServerSocket& listener);

enum class Readiness : std::uint8_t {
  Nothing,   // nothing happened
  Readable,  // bytes (on a listener: a connection) are waiting
  Other,     // the peer hung up or the socket failed; a Receive tells which
};

// Waits until one of `sockets` is ready, or `timeout_ms` has passed (0 does
// not wait), and says for each what happened. An interrupted wait reports
// Nothing everywhere; nullopt when the wait itself failed.
std::optional<std::vector<Readiness>> Poll(const std::vector<const ServerSocket*>& sockets, int timeout_ms);

// Takes what has arrived, up to `buffer.size()` bytes. Call it only after
// Poll found the socket ready, so it does not block. 0 when nothing was there
// after all; nullopt when the peer closed the connection or it failed.
std::optional<std::size_t> Receive(const ServerSocket& socket, std::span<std::uint8_t> buffer);

// Sends every byte, blocking until the system took them all; false when the
// connection failed (a closed peer raises no signal).
bool SendAll(const ServerSocket& socket, std::span<const std::uint8_t> bytes);

}  // namespace vbox
