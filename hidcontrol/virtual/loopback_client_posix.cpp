/*
 * Carries bytes over a blocking IPv4 socket to the loopback address. Connect keeps the new socket
 * in a Handle, so an early return closes it, and passes it to the client once connected. SendAll
 * and ReceiveAll then loop until the whole count has moved, because one system call may move fewer
 * bytes.
 */
#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <cerrno>

#include "hidcontrol/virtual/loopback_client.h"

namespace hidcontrol::loopback {

struct LoopbackClient::Handle {
  int fd = -1;
  ~Handle() {
    if (fd >= 0) close(fd);
  }
};

LoopbackClient::LoopbackClient(std::unique_ptr<Handle> handle) : handle_(std::move(handle)) {}
LoopbackClient::~LoopbackClient() = default;

std::unique_ptr<LoopbackClient> LoopbackClient::Connect(std::uint16_t port, int timeout_ms) {
  auto handle = std::make_unique<Handle>();
  handle->fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (handle->fd < 0) return nullptr;
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(port);
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (connect(handle->fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
    return nullptr;
  }
  const int on = 1;
  setsockopt(handle->fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
  // The microseconds must stay below a million, hence the split: 1500 ms becomes 1 s and 500000
  // us.
  timeval timeout{timeout_ms / 1000, static_cast<suseconds_t>((timeout_ms % 1000) * 1000)};
  setsockopt(handle->fd, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
  setsockopt(handle->fd, SOL_SOCKET, SO_SNDTIMEO, &timeout, sizeof timeout);
  return std::unique_ptr<LoopbackClient>(new LoopbackClient(std::move(handle)));
}

bool LoopbackClient::SendAll(const std::uint8_t* data, std::size_t size) {
  while (size > 0) {
    // Without MSG_NOSIGNAL, sending to a closed peer would raise SIGPIPE, which by default ends
    // the whole process.
    const ssize_t n = send(handle_->fd, data, size, MSG_NOSIGNAL);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    data += n;
    size -= static_cast<std::size_t>(n);
  }
  return true;
}

bool LoopbackClient::ReceiveAll(std::uint8_t* data, std::size_t size) {
  while (size > 0) {
    const ssize_t n = recv(handle_->fd, data, size, 0);
    if (n < 0 && errno == EINTR) continue;
    // Zero means the peer closed the connection; a time-out arrives as -1 with EAGAIN and ends the
    // loop too.
    if (n <= 0) return false;
    data += n;
    size -= static_cast<std::size_t>(n);
  }
  return true;
}

}  // namespace hidcontrol::loopback
