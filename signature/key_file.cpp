#include "signature/key_file.h"

#include <algorithm>

#include "checksums/sha256.h"
#include "signature/base64.h"

namespace signature {
namespace {

// SEQUENCE { SEQUENCE { id-ecPublicKey, prime256v1 }, BIT STRING (65 bytes) }:
// for P-256 every key's DER form is these bytes and then the point.
constexpr std::string_view kSpkiPrefix(
    "\x30\x59\x30\x13\x06\x07\x2a\x86\x48\xce\x3d\x02\x01\x06\x08\x2a\x86\x48\xce\x3d\x03\x01\x07\x03\x42"
    "\x00",
    26);
constexpr std::string_view kBegin = "-----BEGIN PUBLIC KEY-----";
constexpr std::string_view kEnd = "-----END PUBLIC KEY-----";
// A PEM key of ours is about 180 bytes; anything far larger is no such key.
constexpr std::size_t kMaxPem = 4096;

}  // namespace

std::optional<PublicPoint> ReadPublicKeyPem(std::string_view pem) {
  if (pem.size() > kMaxPem) return std::nullopt;
  const auto begin = pem.find(kBegin);
  if (begin == std::string_view::npos) return std::nullopt;
  const auto body_start = begin + kBegin.size();
  const auto end = pem.find(kEnd, body_start);
  if (end == std::string_view::npos) return std::nullopt;
  std::string body;
  for (const char c : pem.substr(body_start, end - body_start)) {
    if (c != '\n' && c != '\r') body += c;
  }
  const auto der = FromBase64(body);
  if (!der || der->size() != kSpkiPrefix.size() + 65 || der->compare(0, kSpkiPrefix.size(), kSpkiPrefix) != 0)
    return std::nullopt;
  PublicPoint point{};
  std::copy(der->begin() + static_cast<std::ptrdiff_t>(kSpkiPrefix.size()), der->end(), point.begin());
  if (point[0] != 0x04) return std::nullopt;
  return point;
}

std::string PublicKeyDer(const PublicPoint& point) {
  std::string der(kSpkiPrefix);
  der.append(point.begin(), point.end());
  return der;
}

std::string KeyId(const PublicPoint& point) { return checksums::Sha256Hex(PublicKeyDer(point)); }

}  // namespace signature
