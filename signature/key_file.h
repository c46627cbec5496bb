// A P-256 public key as `openssl` writes it: PEM "PUBLIC KEY", a DER
// SubjectPublicKeyInfo holding the uncompressed point.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace signature {

// 0x04, X, Y: the uncompressed point both verifiers take.
using PublicPoint = std::array<std::uint8_t, 65>;

std::optional<PublicPoint> ReadPublicKeyPem(std::string_view pem);
// The DER SubjectPublicKeyInfo of the point.
std::string PublicKeyDer(const PublicPoint& point);
// What names a key in a signature file: the SHA-256 of its DER form, in
// lower-case hex (the same as `openssl pkey -pubin -outform DER | sha256sum`).
std::string KeyId(const PublicPoint& point);

}  // namespace signature
