/*
 * Implements loopback TCP server sockets on the POSIX calls. ListenOnLoopback makes the listener,
 * Accept takes clients from it, and Poll tells which of them to serve before Receive and SendAll
 * move the bytes. Failures come back as an error text, an empty socket, nullopt or false, never as
 * an exception of its own.
 */
#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "virtual_box/server_socket.h"

namespace vbox {
namespace {

int Fd(const ServerSocket& socket) { return static_cast<int>(socket.handle()); }

// Readable wins over hang-up: with POLLIN and POLLHUP both set, the bytes still queued get read
// before the end is noticed.
Readiness ReadinessOf(short revents) {
  if (revents & POLLIN) return Readiness::Readable;
  return revents != 0 ? Readiness::Other : Readiness::Nothing;
}

}  // namespace

void ServerSocket::Close() {
  if (handle_ != kNone) close(static_cast<int>(handle_));
  // Resetting the handle makes a second Close do nothing, rather than close a descriptor number
  // that has since been reused.
  handle_ = kNone;
}

Listening ListenOnLoopback(std::uint16_t port) {
  Listening result;
  result.socket = ServerSocket(socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
  const int fd = Fd(result.socket);
  if (fd < 0) {
    result.error = std::string("socket: ") + std::strerror(errno);
    return result;
  }
  const int on = 1;
  setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(port);
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || listen(fd, 16) != 0) {
    // The text is built before Close, which may overwrite errno.
    result.error = "cannot listen on 127.0.0.1:" + std::to_string(port) + ": " + std::strerror(errno);
    result.socket.Close();
    return result;
  }
  socklen_t length = sizeof address;
  // Port 0 lets the system choose a free port, so the real number has to be read back from the
  // socket.
  getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
  result.port = ntohs(address.sin_port);
  return result;
}

ServerSocket Accept(const ServerSocket& listener) {
  ServerSocket client(accept4(Fd(listener), nullptr, nullptr, SOCK_CLOEXEC));
  if (Fd(client) < 0) return ServerSocket();
  const int on = 1;
  setsockopt(Fd(client), IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
  return client;
}

std::optional<std::vector<Readiness>> Poll(const std::vector<const ServerSocket*>& sockets, int timeout_ms) {
  std::vector<pollfd> polled;
  for (const ServerSocket* socket : sockets) polled.push_back({Fd(*socket), POLLIN, 0});
  // A signal is no failure: revents are still 0, so every socket reports Nothing and the caller
  // can poll again.
  if (poll(polled.data(), polled.size(), timeout_ms) < 0 && errno != EINTR) return std::nullopt;
  std::vector<Readiness> ready;
  for (const pollfd& entry : polled) ready.push_back(ReadinessOf(entry.revents));
  return ready;
}

std::optional<std::size_t> Receive(const ServerSocket& socket, std::span<std::uint8_t> buffer) {
  const ssize_t n = recv(Fd(socket), buffer.data(), buffer.size(), MSG_DONTWAIT);
  if (n > 0) return static_cast<std::size_t>(n);
  // Zero means nothing yet, try later; an orderly end by the peer (n == 0) gives nullopt like an
  // error.
  if (n < 0 && (errno == EAGAIN || errno == EINTR)) return 0;
  return std::nullopt;
}

bool SendAll(const ServerSocket& socket, std::span<const std::uint8_t> bytes) {
  std::size_t sent = 0;
  while (sent < bytes.size()) {
    // MSG_NOSIGNAL turns a write to a closed connection into an error instead of a SIGPIPE that
    // would end the process.
    const ssize_t n = send(Fd(socket), bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    sent += static_cast<std::size_t>(n);
  }
  return true;
}

}  // namespace vbox
