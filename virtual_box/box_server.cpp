/*
 * Runs the serving thread: each pass polls the listener and the clients, lets the box act on the
 * time, takes a new connection, and reads and answers what has arrived. Bytes collect in a
 * client's pending buffer until NextAnswer can cut a whole request from its front and hand it to
 * the box. The mutex guards the box alone; the sockets belong to the serving thread once it runs.
 */
#include "virtual_box/box_server.h"

#include <algorithm>
#include <array>
#include <chrono>

#include "contracts/virtual_box_wire.h"
#include "virtual_box/server_socket.h"

namespace vbox {
namespace {

constexpr int kLongestPollMs = 5;

}  // namespace

// `pending` outlives a pass, so a request split over several reads is completed by later ones.
struct BoxServer::Client {
  ServerSocket socket;
  std::vector<std::uint8_t> pending;
  bool dropped = false;
};

struct BoxServer::Sockets {
  ServerSocket listener;
  std::vector<Client> clients;
};

std::unique_ptr<BoxServer> BoxServer::Listen(VirtualBox& box, std::uint16_t port, std::string& error) {
  Listening listening = ListenOnLoopback(port);
  if (!listening.socket.Valid()) {
    error = listening.error;
    return nullptr;
  }
  auto sockets = std::make_unique<Sockets>();
  sockets->listener = std::move(listening.socket);
  return std::unique_ptr<BoxServer>(new BoxServer(box, std::move(sockets), listening.port));
}

BoxServer::BoxServer(VirtualBox& box, std::unique_ptr<Sockets> sockets, std::uint16_t port)
    : box_(box), sockets_(std::move(sockets)), port_(port) {}

BoxServer::~BoxServer() { Stop(); }

// A thread that ended on a failed poll is still joinable, so Stop must run before Start can begin
// another.
void BoxServer::Start() {
  if (thread_.joinable()) return;
  stop_ = false;
  thread_ = std::thread([this] { Serve(); });
}

// Must not be called from the serving thread, which cannot join itself.
void BoxServer::Stop() {
  stop_ = true;
  if (thread_.joinable()) thread_.join();
}

void BoxServer::Serve() {
  while (!stop_ && ServeOnce()) {
  }
}

bool BoxServer::ServeOnce() {
  // Entry 0 is the listener and entry i + 1 is client i. The pointers reach into the clients
  // vector, so they hold only until it grows.
  std::vector<const ServerSocket*> polled{&sockets_->listener};
  for (const auto& client : sockets_->clients) polled.push_back(&client.socket);
  const auto ready = Poll(polled, PollTimeoutMs());
  if (!ready) return false;
  Tick();

  // Polled before the new client joins, so it is served from the next pass on.
  auto& clients = sockets_->clients;
  const std::size_t polled_clients = clients.size();
  if ((*ready)[0] == Readiness::Readable) {
    ServerSocket client = Accept(sockets_->listener);
    if (client.Valid()) clients.push_back({std::move(client), {}});
  }
  for (std::size_t i = 0; i < polled_clients; ++i) {
    if ((*ready)[i + 1] != Readiness::Nothing) clients[i].dropped = !ReadAndAnswer(clients[i]);
  }
  // Erased only after the loop, because removing a client earlier would shift the ones behind it
  // away from their poll results.
  std::erase_if(clients, [](const Client& client) { return client.dropped; });
  return true;
}

bool BoxServer::ReadAndAnswer(Client& client) {
  std::array<std::uint8_t, 4096> chunk;
  const auto received = Receive(client.socket, chunk);
  if (!received) return false;
  client.pending.insert(client.pending.end(), chunk.begin(),
                        chunk.begin() + static_cast<std::ptrdiff_t>(*received));
  return AnswerRequests(
      client.pending, [&](const std::vector<std::uint8_t>& bytes) { return SendAll(client.socket, bytes); });
}

int BoxServer::PollTimeoutMs() {
  std::lock_guard<std::mutex> lock(mutex_);
  const auto next = box_.NextEvent();
  if (!next) return kLongestPollMs;
  // Rounded up so that the poll does not wake just before the event: 2.3 ms becomes 3, 40 ms is
  // cut to 5, and an overdue event gives 0.
  const auto wait = std::chrono::ceil<std::chrono::milliseconds>(*next - Clock::now()).count();
  return static_cast<int>(std::clamp<long long>(wait, 0, kLongestPollMs));
}

void BoxServer::Tick() {
  std::lock_guard<std::mutex> lock(mutex_);
  box_.Tick(Clock::now());
}

std::optional<std::vector<std::uint8_t>> BoxServer::NextAnswer(std::vector<std::uint8_t>& pending,
                                                               bool& out_of_step) {
  while (!pending.empty()) {
    const auto body = RequestBodySize(pending[0]);
    if (!body) {
      // With an unknown first byte there is no telling where the next request starts, so the
      // connection is given up.
      out_of_step = true;
      return std::nullopt;
    }
    const auto size = static_cast<std::ptrdiff_t>(1 + *body);
    if (static_cast<std::ptrdiff_t>(pending.size()) < size) return std::nullopt;
    const std::vector<std::uint8_t> request(pending.begin(), pending.begin() + size);
    pending.erase(pending.begin(), pending.begin() + size);
    std::optional<VirtualBox::Answer> answer;
    {
      std::lock_guard<std::mutex> lock(mutex_);
      answer = box_.Handle(request, Clock::now());
    }
    if (!answer) continue;
    // Sleeps after the lock is released, so that With can reach the box during the wait.
    std::this_thread::sleep_until(answer->not_before);
    return std::move(answer->bytes);
  }
  return std::nullopt;
}

}  // namespace vbox
