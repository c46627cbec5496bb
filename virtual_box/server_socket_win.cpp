/*
 * Implements loopback TCP server sockets on Winsock. ListenOnLoopback starts the library and makes
 * the listener, so it has to come before the other calls, which work on sockets that stem from it.
 * Poll takes a list of sockets and returns their states in the same order, and Receive and SendAll
 * then carry the bytes. Adopt and Sock convert between Winsock's SOCKET and the portable handle.
 */
#include <winsock2.h>
#include <ws2tcpip.h>

#include "virtual_box/server_socket.h"

namespace vbox {
namespace {

// Winsock stays started for the life of the process.
bool WinsockReady() {
  // A static local runs WSAStartup once, on the first call, even with several threads; a failure
  // is remembered too and not retried.
  static const bool ready = [] {
    WSADATA data;
    return WSAStartup(MAKEWORD(2, 2), &data) == 0;
  }();
  return ready;
}

SOCKET Sock(const ServerSocket& socket) { return static_cast<SOCKET>(socket.handle()); }

// Maps INVALID_SOCKET to an empty ServerSocket, so that callers can test Valid() whatever value
// Winsock uses for failure.
ServerSocket Adopt(SOCKET socket) {
  return socket == INVALID_SOCKET ? ServerSocket() : ServerSocket(static_cast<ServerSocket::Handle>(socket));
}

Readiness ReadinessOf(SHORT revents) {
  // Data is tested first, so a connection that has both data and a hang-up is still read.
  if (revents & POLLRDNORM) return Readiness::Readable;
  return revents != 0 ? Readiness::Other : Readiness::Nothing;
}

}  // namespace

void ServerSocket::Close() {
  if (handle_ != kNone) closesocket(static_cast<SOCKET>(handle_));
  handle_ = kNone;
}

Listening ListenOnLoopback(std::uint16_t port) {
  Listening result;
  if (!WinsockReady()) {
    result.error = "Winsock cannot be started";
    return result;
  }
  result.socket = Adopt(::socket(AF_INET, SOCK_STREAM, IPPROTO_TCP));
  if (!result.socket.Valid()) {
    result.error = "socket: error " + std::to_string(WSAGetLastError());
    return result;
  }
  const SOCKET listener = Sock(result.socket);
  // Exclusive, so that no other program can take over the port meanwhile.
  const BOOL on = TRUE;
  setsockopt(listener, SOL_SOCKET, SO_EXCLUSIVEADDRUSE, reinterpret_cast<const char*>(&on), sizeof on);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(port);
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
      listen(listener, 16) != 0) {
    result.error =
        "cannot listen on 127.0.0.1:" + std::to_string(port) + ": error " + std::to_string(WSAGetLastError());
    // Close comes after the message, since closesocket can replace the code that WSAGetLastError
    // returns.
    result.socket.Close();
    return result;
  }
  int length = sizeof address;
  // For port 0 the system picks the port at bind; this fetches the number actually in use.
  getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length);
  result.port = ntohs(address.sin_port);
  return result;
}

ServerSocket Accept(const ServerSocket& listener) {
  ServerSocket client = Adopt(accept(Sock(listener), nullptr, nullptr));
  if (!client.Valid()) return client;
  const BOOL on = TRUE;
  // Without this, Nagle's algorithm may hold back a small answer until earlier data is
  // acknowledged.
  setsockopt(Sock(client), IPPROTO_TCP, TCP_NODELAY, reinterpret_cast<const char*>(&on), sizeof on);
  return client;
}

std::optional<std::vector<Readiness>> Poll(const std::vector<const ServerSocket*>& sockets, int timeout_ms) {
  std::vector<WSAPOLLFD> polled;
  for (const ServerSocket* socket : sockets) polled.push_back({Sock(*socket), POLLRDNORM, 0});
  if (WSAPoll(polled.data(), static_cast<ULONG>(polled.size()), timeout_ms) == SOCKET_ERROR) {
    return std::nullopt;
  }
  std::vector<Readiness> ready;
  for (const WSAPOLLFD& entry : polled) ready.push_back(ReadinessOf(entry.revents));
  return ready;
}

std::optional<std::size_t> Receive(const ServerSocket& socket, std::span<std::uint8_t> buffer) {
  // No non-blocking flag is passed, so a socket in its default mode waits here until data arrives;
  // call this once Poll reports Readable. Zero bytes, the peer's orderly end, gives nullopt just
  // as an error does.
  const int n =
      recv(Sock(socket), reinterpret_cast<char*>(buffer.data()), static_cast<int>(buffer.size()), 0);
  if (n <= 0) return std::nullopt;
  return static_cast<std::size_t>(n);
}

bool SendAll(const ServerSocket& socket, std::span<const std::uint8_t> bytes) {
  std::size_t sent = 0;
  while (sent < bytes.size()) {
    // send may take part of the data: if 40 of 100 bytes go out, the next round starts at offset
    // 40 with 60 left.
    const int n = send(Sock(socket), reinterpret_cast<const char*>(bytes.data() + sent),
                       static_cast<int>(bytes.size() - sent), 0);
    if (n <= 0) return false;
    sent += static_cast<std::size_t>(n);
  }
  return true;
}

}  // namespace vbox
