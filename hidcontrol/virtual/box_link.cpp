/*
 * Turns scan, read and write calls into requests and answers over one shared TCP connection. Each
 * public call holds the mutex for its whole exchange, so requests of different threads never mix
 * on the stream; Exchange and ReceiveMore count on the caller holding it. A request starts with
 * its op byte, and the answer must start with the same byte.
 */
#include "hidcontrol/virtual/box_link.h"

#include <algorithm>

namespace hidcontrol::loopback {

bool BoxLink::Exchange(const std::vector<std::uint8_t>& request, std::uint8_t* answer, std::size_t size) {
  const std::uint16_t port = vbox::ConfiguredPort();
  if (client_ && port != port_) Drop();
  if (!client_) {
    client_ = LoopbackClient::Connect(port, kReceiveTimeoutMs);
    port_ = port;
    if (!client_) return false;
  }
  // After a short or mismatched answer the position in the stream is unknown, so the connection
  // goes, lest leftover bytes pass for the next answer.
  if (!client_->SendAll(request.data(), request.size()) || !client_->ReceiveAll(answer, size) ||
      answer[0] != request[0]) {
    Drop();
    return false;
  }
  return true;
}

bool BoxLink::ReceiveMore(std::uint8_t* data, std::size_t size) {
  if (client_ && client_->ReceiveAll(data, size)) return true;
  Drop();
  return false;
}

std::vector<FoundDevice> BoxLink::Scan(std::uint16_t vid, std::uint16_t pid) {
  std::lock_guard<std::mutex> lock(mutex_);
  std::vector<std::uint8_t> request{static_cast<std::uint8_t>(vbox::Op::Scan)};
  vbox::PutU16(request, vid);
  vbox::PutU16(request, pid);
  std::uint8_t head[2];
  if (!Exchange(request, head, sizeof head)) return {};
  if (head[1] > hid::kTableSize) {
    Drop();
    return {};
  }
  std::vector<FoundDevice> found(head[1]);
  // An entry is a 4-byte id, a length byte and that many bytes of product name; a failure midway
  // discards the whole list.
  for (auto& device : found) {
    std::uint8_t entry[5];
    if (!ReceiveMore(entry, sizeof entry)) return {};
    device.id = vbox::GetU32(entry);
    device.product.resize(entry[4]);
    if (!ReceiveMore(reinterpret_cast<std::uint8_t*>(device.product.data()), entry[4])) return {};
  }
  return found;
}

bool BoxLink::Read(std::uint32_t id, vbox::ReportBytes& report) {
  std::lock_guard<std::mutex> lock(mutex_);
  std::vector<std::uint8_t> request{static_cast<std::uint8_t>(vbox::Op::Read)};
  vbox::PutU32(request, id);
  std::array<std::uint8_t, 2 + hid::kReportSize> answer;
  // A zero second byte makes the read fail but keeps the connection, since the full-length answer
  // has already been taken off the stream.
  if (!Exchange(request, answer.data(), answer.size()) || answer[1] == 0) return false;
  std::copy(answer.begin() + 2, answer.end(), report.begin());
  return true;
}

bool BoxLink::Write(std::uint32_t id, const vbox::ReportBytes& report) {
  std::lock_guard<std::mutex> lock(mutex_);
  std::vector<std::uint8_t> request{static_cast<std::uint8_t>(vbox::Op::Write)};
  vbox::PutU32(request, id);
  request.insert(request.end(), report.begin(), report.end());
  std::uint8_t answer[2];
  return Exchange(request, answer, sizeof answer) && answer[1] != 0;
}

BoxLink& TheLink() {
  static BoxLink link;
  return link;
}

}  // namespace hidcontrol::loopback
