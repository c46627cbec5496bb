// SHA256SUMS.sig: the maker's detached signature over the exact bytes of
// SHA256SUMS, beside it. Three lines of text:
//   ECDSA P-256 SHA-256
//   key <the signing key's id: 64 lower-case hex digits, see KeyId>
//   signature <base64 of the DER ECDSA signature, as `openssl dgst -sign` writes it>
// Lines end with LF (CR LF is taken too); nothing else may follow.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace signature {

inline constexpr const char* kSignatureFile = "SHA256SUMS.sig";
// A real one is about 200 bytes: a larger file is not read at all.
inline constexpr std::size_t kMaxSignatureFile = 1024;

// r and s, 32 big-endian bytes each: the form both verifiers take.
using RawSignature = std::array<std::uint8_t, 64>;

struct SignatureFile {
  std::string key_id;
  RawSignature signature{};
};

// Nothing for a file that is damaged or cut short.
std::optional<SignatureFile> ReadSignatureFile(std::string_view bytes);
std::string WriteSignatureFile(const std::string& key_id, std::string_view der_signature);

// A strict DER ECDSA-Sig-Value: SEQUENCE { INTEGER r, INTEGER s }, minimal
// lengths, both positive and at most 32 bytes long.
std::optional<RawSignature> ReadDerSignature(std::string_view der);

}  // namespace signature
