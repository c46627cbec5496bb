/*
 * Moves bytes over a Winsock socket to the loopback address, with a bound on how long connecting
 * may take. Connect first makes sure that Winsock has started, then ConnectBounded connects in
 * non-blocking mode and returns the socket to blocking mode for the send and receive loops. A
 * Handle owns the socket from its creation, so a failed step closes it on return.
 */
#include <winsock2.h>
#include <ws2tcpip.h>

#include "hidcontrol/virtual/loopback_client.h"

namespace hidcontrol::loopback {
namespace {

// Winsock stays started for the life of the process; the library has no
// close operation that could end it.
bool WinsockReady() {
  // The static runs WSAStartup once, even when several threads arrive together; a failed start is
  // remembered too, and every later Connect then returns null.
  static const bool ready = [] {
    WSADATA data;
    return WSAStartup(MAKEWORD(2, 2), &data) == 0;
  }();
  return ready;
}

// Windows answers a connection refused on loopback only after retrying for
// about two seconds; a missing box must not stall every scan that long.
constexpr long kConnectWaitMs = 100;

bool ConnectBounded(SOCKET socket, const sockaddr_in& address) {
  u_long nonblocking = 1;
  if (ioctlsocket(socket, FIONBIO, &nonblocking) != 0) return false;
  // WSAEWOULDBLOCK is the normal reply here: the connection is under way, and select waits for its
  // outcome.
  if (connect(socket, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 &&
      WSAGetLastError() != WSAEWOULDBLOCK) {
    return false;
  }
  fd_set writable;
  fd_set failed;
  FD_ZERO(&writable);
  FD_ZERO(&failed);
  FD_SET(socket, &writable);
  FD_SET(socket, &failed);
  timeval wait{0, kConnectWaitMs * 1000};
  // Windows reports a refused connection in the exception set, not as writable, so both sets are
  // watched and only the writable one counts as success. The first argument is ignored on Windows.
  if (select(0, nullptr, &writable, &failed, &wait) != 1 || !FD_ISSET(socket, &writable)) return false;
  int error = 0;
  int length = sizeof error;
  if (getsockopt(socket, SOL_SOCKET, SO_ERROR, reinterpret_cast<char*>(&error), &length) != 0 || error != 0) {
    return false;
  }
  // Back to blocking, or recv would fail at once with WSAEWOULDBLOCK whenever the answer had not
  // arrived yet.
  nonblocking = 0;
  return ioctlsocket(socket, FIONBIO, &nonblocking) == 0;
}

}  // namespace

struct LoopbackClient::Handle {
  SOCKET socket = INVALID_SOCKET;
  ~Handle() {
    if (socket != INVALID_SOCKET) closesocket(socket);
  }
};

LoopbackClient::LoopbackClient(std::unique_ptr<Handle> handle) : handle_(std::move(handle)) {}
LoopbackClient::~LoopbackClient() = default;

std::unique_ptr<LoopbackClient> LoopbackClient::Connect(std::uint16_t port, int timeout_ms) {
  if (!WinsockReady()) return nullptr;
  auto handle = std::make_unique<Handle>();
  handle->socket = ::socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
  if (handle->socket == INVALID_SOCKET) return nullptr;
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(port);
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (!ConnectBounded(handle->socket, address)) return nullptr;
  const BOOL on = TRUE;
  setsockopt(handle->socket, IPPROTO_TCP, TCP_NODELAY, reinterpret_cast<const char*>(&on), sizeof on);
  // Winsock takes these limits as a DWORD of milliseconds, not as a timeval.
  const DWORD timeout = static_cast<DWORD>(timeout_ms);
  setsockopt(handle->socket, SOL_SOCKET, SO_RCVTIMEO, reinterpret_cast<const char*>(&timeout),
             sizeof timeout);
  setsockopt(handle->socket, SOL_SOCKET, SO_SNDTIMEO, reinterpret_cast<const char*>(&timeout),
             sizeof timeout);
  return std::unique_ptr<LoopbackClient>(new LoopbackClient(std::move(handle)));
}

bool LoopbackClient::SendAll(const std::uint8_t* data, std::size_t size) {
  while (size > 0) {
    const int n = send(handle_->socket, reinterpret_cast<const char*>(data), static_cast<int>(size), 0);
    if (n <= 0) return false;
    data += n;
    size -= static_cast<std::size_t>(n);
  }
  return true;
}

bool LoopbackClient::ReceiveAll(std::uint8_t* data, std::size_t size) {
  while (size > 0) {
    const int n = recv(handle_->socket, reinterpret_cast<char*>(data), static_cast<int>(size), 0);
    // Zero means the peer closed the connection and SOCKET_ERROR covers a time-out; either way,
    // bytes already received stay in the caller's buffer.
    if (n <= 0) return false;
    data += n;
    size -= static_cast<std::size_t>(n);
  }
  return true;
}

}  // namespace hidcontrol::loopback
