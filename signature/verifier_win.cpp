#include <windows.h>
// windows.h first: bcrypt.h needs its types.
#include <bcrypt.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <vector>

#include "signature/hex.h"
#include "signature/verifier.h"

namespace signature {
namespace {

bool Ok(NTSTATUS status) { return status >= 0; }

struct Provider {
  BCRYPT_ALG_HANDLE handle = nullptr;
  explicit Provider(LPCWSTR algorithm) {
    if (!Ok(BCryptOpenAlgorithmProvider(&handle, algorithm, nullptr, 0))) handle = nullptr;
  }
  ~Provider() {
    if (handle) BCryptCloseAlgorithmProvider(handle, 0);
  }
  Provider(const Provider&) = delete;
  Provider& operator=(const Provider&) = delete;
};

// A key or hash object of CNG, destroyed by its own call when it goes.
template <typename Handle, auto Destroy>
struct Owned {
  Handle handle = nullptr;
  Owned() = default;
  ~Owned() {
    if (handle) Destroy(handle);
  }
  Owned(const Owned&) = delete;
  Owned& operator=(const Owned&) = delete;
};
using KeyHandle = Owned<BCRYPT_KEY_HANDLE, BCryptDestroyKey>;
using HashHandle = Owned<BCRYPT_HASH_HANDLE, BCryptDestroyHash>;

bool Sha256(std::string_view message, std::array<UCHAR, 32>& digest) {
  const Provider sha(BCRYPT_SHA256_ALGORITHM);
  HashHandle hash;
  if (!sha.handle || !Ok(BCryptCreateHash(sha.handle, &hash.handle, nullptr, 0, nullptr, 0, 0))) return false;
  // BCryptHashData takes at most a ULONG at a time.
  constexpr std::size_t kChunk = 1u << 30;
  for (std::size_t at = 0; at < message.size(); at += kChunk) {
    const auto part = message.substr(at, kChunk);
    auto* bytes = reinterpret_cast<PUCHAR>(const_cast<char*>(part.data()));
    if (!Ok(BCryptHashData(hash.handle, bytes, static_cast<ULONG>(part.size()), 0))) return false;
  }
  return Ok(BCryptFinishHash(hash.handle, digest.data(), static_cast<ULONG>(digest.size()), 0));
}

}  // namespace

bool Verify(const PublicPoint& point, std::string_view message, const RawSignature& signature) {
  std::array<UCHAR, 32> digest{};
  if (!Sha256(message, digest)) return false;
  const Provider ecdsa(BCRYPT_ECDSA_P256_ALGORITHM);
  if (!ecdsa.handle) return false;
  // BCRYPT_ECCKEY_BLOB, then X and Y: the point without its leading 0x04.
  std::vector<UCHAR> blob(sizeof(BCRYPT_ECCKEY_BLOB) + 64);
  const BCRYPT_ECCKEY_BLOB header{BCRYPT_ECDSA_PUBLIC_P256_MAGIC, 32};
  std::memcpy(blob.data(), &header, sizeof header);
  std::copy(point.begin() + 1, point.end(), blob.begin() + sizeof header);
  KeyHandle key;
  if (!Ok(BCryptImportKeyPair(ecdsa.handle, nullptr, BCRYPT_ECCPUBLIC_BLOB, &key.handle, blob.data(),
                              static_cast<ULONG>(blob.size()), 0)))
    return false;
  std::array<UCHAR, 64> raw{};
  std::copy(signature.begin(), signature.end(), raw.begin());
  return BCryptVerifySignature(key.handle, nullptr, digest.data(), static_cast<ULONG>(digest.size()),
                               raw.data(), static_cast<ULONG>(raw.size()), 0) == 0;
}

std::string Sha256Hex(std::string_view bytes) {
  std::array<UCHAR, 32> digest{};
  if (!Sha256(bytes, digest)) return {};
  return LowerHex(digest.data(), digest.size());
}

}  // namespace signature
