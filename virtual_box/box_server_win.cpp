/*
 * Serves the box over Winsock: Listen starts the library, binds the loopback port and hands the
 * listener to the new server. Each ServeOnce pass then polls, ticks the box, accepts one client
 * and reads once from each client the poll marked. What was read joins the client's pending
 * buffer, and AnswerRequests sends an answer for the whole requests in it that call for one.
 * Socket owns each handle, so erasing a client or leaving Listen early closes the connection.
 */
#include <winsock2.h>
#include <ws2tcpip.h>

#include <algorithm>
#include <utility>
#include <vector>

#include "virtual_box/box_server.h"

namespace vbox {
namespace {


// Winsock stays started for the life of the process.
bool WinsockReady() {
  // A function-local static is initialised once, even with several threads calling, so WSAStartup
  // runs a single time and a failure is remembered as well.
  static const bool ready = [] {
    WSADATA data;
    return WSAStartup(MAKEWORD(2, 2), &data) == 0;
  }();
  return ready;
}

// Owns one handle. SOCKET is unsigned, so emptiness is tested against INVALID_SOCKET and not with
// a sign check. Move assignment swaps, and the previous handle is closed by the moved-from
// object's destructor.
class Socket {
 public:
  explicit Socket(SOCKET socket = INVALID_SOCKET) : socket_(socket) {}
  ~Socket() {
    if (socket_ != INVALID_SOCKET) closesocket(socket_);
  }
  Socket(Socket&& other) noexcept : socket_(std::exchange(other.socket_, INVALID_SOCKET)) {}
  Socket& operator=(Socket&& other) noexcept {
    std::swap(socket_, other.socket_);
    return *this;
  }
  SOCKET get() const { return socket_; }

 private:
  SOCKET socket_;
};

// Loops because send may take fewer bytes than offered; each round continues at offset `sent`.
// Zero counts as failure, since otherwise the loop might never advance.
bool SendAll(SOCKET socket, const std::vector<std::uint8_t>& bytes) {
  std::size_t sent = 0;
  while (sent < bytes.size()) {
    const int n = send(socket, reinterpret_cast<const char*>(bytes.data() + sent),
                       static_cast<int>(bytes.size() - sent), 0);
    if (n <= 0) return false;
    sent += static_cast<std::size_t>(n);
  }
  return true;
}

}  // namespace

struct BoxServer::Sockets {
  struct Client {
    Socket socket;
    std::vector<std::uint8_t> pending;
  };
  Socket listener;
  std::vector<Client> clients;
};

std::unique_ptr<BoxServer> BoxServer::Listen(VirtualBox& box, std::uint16_t port,
                                             std::string& error) {
  if (!WinsockReady()) {
    error = "Winsock cannot be started";
    return nullptr;
  }
  auto sockets = std::make_unique<Sockets>();
  sockets->listener = Socket(::socket(AF_INET, SOCK_STREAM, IPPROTO_TCP));
  const SOCKET listener = sockets->listener.get();
  if (listener == INVALID_SOCKET) {
    error = "socket: error " + std::to_string(WSAGetLastError());
    return nullptr;
  }
  // Exclusive, so that no other program can take over the port meanwhile.
  const BOOL on = TRUE;
  setsockopt(listener, SOL_SOCKET, SO_EXCLUSIVEADDRUSE, reinterpret_cast<const char*>(&on),
             sizeof on);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(port);
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
      listen(listener, 16) != 0) {
    // The error text is built before the return, because closing the listener on the way out could
    // replace the last error code.
    error = "cannot listen on 127.0.0.1:" + std::to_string(port) + ": error " +
            std::to_string(WSAGetLastError());
    return nullptr;
  }
  int length = sizeof address;
  // With port 0 the system chooses the port, so the number given to the server is read back from
  // the bound socket.
  getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length);
  return std::unique_ptr<BoxServer>(new BoxServer(box, std::move(sockets), ntohs(address.sin_port)));
}

BoxServer::BoxServer(VirtualBox& box, std::unique_ptr<Sockets> sockets, std::uint16_t port)
    : box_(box), sockets_(std::move(sockets)), port_(port) {}

// Joins the serving thread before any member is destroyed, so the sockets are closed only when
// that thread no longer uses them.
BoxServer::~BoxServer() { Stop(); }

bool BoxServer::ServeOnce() {
  // Entry 0 is the listener and entry i is client i - 1. Hang-ups and errors are reported without
  // being asked for.
  std::vector<WSAPOLLFD> polled{{sockets_->listener.get(), POLLRDNORM, 0}};
  for (const auto& client : sockets_->clients) polled.push_back({client.socket.get(), POLLRDNORM, 0});

  const int timeout = PollTimeoutMs();
  if (WSAPoll(polled.data(), static_cast<ULONG>(polled.size()), timeout) == SOCKET_ERROR) {
    return false;
  }
  Tick();

  if (polled[0].revents & POLLRDNORM) {
    Socket client(accept(sockets_->listener.get(), nullptr, nullptr));
    if (client.get() != INVALID_SOCKET) {
      const BOOL on = TRUE;
      setsockopt(client.get(), IPPROTO_TCP, TCP_NODELAY, reinterpret_cast<const char*>(&on),
                 sizeof on);
      sockets_->clients.push_back({std::move(client), {}});
    }
  }

  std::vector<bool> closed(sockets_->clients.size(), false);
  for (std::size_t i = 1; i < polled.size(); ++i) {
    // Tests for any event, not just POLLRDNORM, so that a hang-up or error also reaches recv and
    // gets the client dropped.
    if (polled[i].revents == 0) continue;
    auto& client = sockets_->clients[i - 1];
    // The poll said there is something to read (or the peer is gone), so one
    // receive does not block.
    char chunk[4096];
    const int n = recv(client.socket.get(), chunk, sizeof chunk, 0);
    // Zero is an orderly close by the peer and a negative result an error; both end the
    // connection.
    if (n <= 0) {
      closed[i - 1] = true;
      continue;
    }
    client.pending.insert(client.pending.end(), chunk, chunk + n);
    closed[i - 1] = !AnswerRequests(client.pending, [&](const std::vector<std::uint8_t>& bytes) {
      return SendAll(client.socket.get(), bytes);
    });
  }
  // Erasing from the back keeps the lower indexes in step with `closed`.
  for (std::size_t i = closed.size(); i-- > 0;) {
    if (closed[i]) sockets_->clients.erase(sockets_->clients.begin() + static_cast<long>(i));
  }
  return true;
}

}  // namespace vbox
