/*
 * Serves the box over POSIX sockets: Listen binds the loopback port, and each ServeOnce pass
 * polls, ticks the box, accepts one client and answers the readable ones. Received bytes are
 * appended to the client's pending buffer, from which AnswerRequests takes whole requests and
 * sends the answers through SendAll. Fd owns each descriptor, so dropping a client or abandoning
 * Listen halfway also closes its socket.
 */
#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <utility>
#include <vector>

#include "virtual_box/box_server.h"

namespace vbox {
namespace {


// Owns one descriptor, with -1 meaning none. Move assignment swaps, so the old descriptor is
// closed when the moved-from object dies.
class Fd {
 public:
  explicit Fd(int fd = -1) : fd_(fd) {}
  ~Fd() {
    if (fd_ >= 0) close(fd_);
  }
  Fd(Fd&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
  Fd& operator=(Fd&& other) noexcept {
    std::swap(fd_, other.fd_);
    return *this;
  }
  int get() const { return fd_; }

 private:
  int fd_;
};

bool SendAll(int fd, const std::vector<std::uint8_t>& bytes) {
  std::size_t sent = 0;
  while (sent < bytes.size()) {
    // send may take only part: if 60 of 100 bytes go out, the next round sends 40 from offset 60.
    // MSG_NOSIGNAL turns a vanished peer into an error return instead of a SIGPIPE that would end
    // the process.
    const ssize_t n = send(fd, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    sent += static_cast<std::size_t>(n);
  }
  return true;
}

}  // namespace

struct BoxServer::Sockets {
  struct Client {
    Fd fd;
    std::vector<std::uint8_t> pending;
  };
  Fd listener;
  std::vector<Client> clients;
};

std::unique_ptr<BoxServer> BoxServer::Listen(VirtualBox& box, std::uint16_t port,
                                             std::string& error) {
  auto sockets = std::make_unique<Sockets>();
  sockets->listener = Fd(socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
  const int fd = sockets->listener.get();
  if (fd < 0) {
    error = std::string("socket: ") + std::strerror(errno);
    return nullptr;
  }
  const int on = 1;
  // Lets a restarted program bind the port while old connections still linger in TIME_WAIT.
  setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(port);
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
      listen(fd, 16) != 0) {
    error = "cannot listen on 127.0.0.1:" + std::to_string(port) + ": " + std::strerror(errno);
    return nullptr;
  }
  socklen_t length = sizeof address;
  // Reads back the port actually bound, which for port 0 is the one the system picked.
  getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
  return std::unique_ptr<BoxServer>(new BoxServer(box, std::move(sockets), ntohs(address.sin_port)));
}

BoxServer::BoxServer(VirtualBox& box, std::unique_ptr<Sockets> sockets, std::uint16_t port)
    : box_(box), sockets_(std::move(sockets)), port_(port) {}

BoxServer::~BoxServer() { Stop(); }

bool BoxServer::ServeOnce() {
  std::vector<pollfd> polled{{sockets_->listener.get(), POLLIN, 0}};
  for (const auto& client : sockets_->clients) polled.push_back({client.fd.get(), POLLIN, 0});

  const int timeout = PollTimeoutMs();
  // An interrupted poll is not a failure; no entry is marked ready, so that pass only ticks the
  // box.
  if (poll(polled.data(), polled.size(), timeout) < 0 && errno != EINTR) return false;
  Tick();

  if (polled[0].revents & POLLIN) {
    Fd client(accept4(sockets_->listener.get(), nullptr, nullptr, SOCK_CLOEXEC));
    if (client.get() >= 0) {
      const int on = 1;
      // Sends small answers at once instead of holding them back to be merged with later ones.
      setsockopt(client.get(), IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
      sockets_->clients.push_back({std::move(client), {}});
    }
  }

  // Sized after the accept, so a client that has just joined has an entry too; it was not polled
  // and stays false.
  std::vector<bool> closed(sockets_->clients.size(), false);
  for (std::size_t i = 1; i < polled.size(); ++i) {
    if (polled[i].revents == 0) continue;
    auto& client = sockets_->clients[i - 1];
    std::uint8_t chunk[4096];
    // Anything beyond 4096 bytes stays in the socket, and the next poll reports it again.
    const ssize_t n = recv(client.fd.get(), chunk, sizeof chunk, MSG_DONTWAIT);
    if (n == 0 || (n < 0 && errno != EAGAIN && errno != EINTR)) {
      closed[i - 1] = true;
      continue;
    }
    if (n > 0) client.pending.insert(client.pending.end(), chunk, chunk + n);
    closed[i - 1] = !AnswerRequests(client.pending, [&](const std::vector<std::uint8_t>& bytes) {
      return SendAll(client.fd.get(), bytes);
    });
  }
  // Goes from the back so that the remaining indexes stay right: with clients 1 and 3 closed, 3 is
  // erased first and 1 has not moved.
  for (std::size_t i = closed.size(); i-- > 0;) {
    if (closed[i]) sockets_->clients.erase(sockets_->clients.begin() + static_cast<long>(i));
  }
  return true;
}

}  // namespace vbox
