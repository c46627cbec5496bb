#include "virtual_box/box_server.h"

#include <algorithm>
#include <chrono>

#include "virtual_box/wire.h"

namespace vbox {
namespace {

constexpr int kLongestPollMs = 5;

}  // namespace

void BoxServer::Start() {
  if (thread_.joinable()) return;
  stop_ = false;
  thread_ = std::thread([this] { Serve(); });
}

void BoxServer::Stop() {
  stop_ = true;
  if (thread_.joinable()) thread_.join();
}

void BoxServer::Serve() {
  while (!stop_ && ServeOnce()) {
  }
}

int BoxServer::PollTimeoutMs() {
  std::lock_guard<std::mutex> lock(mutex_);
  const auto next = box_.NextEvent();
  if (!next) return kLongestPollMs;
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
    std::this_thread::sleep_until(answer->not_before);
    return std::move(answer->bytes);
  }
  return std::nullopt;
}

}  // namespace vbox
