#include <windows.h>
// windows.h first: bcrypt.h needs its types.
#include <bcrypt.h>

#include "checksums/sha256.h"
#include "platform/owned.h"

namespace checksums {
namespace {

bool Ok(NTSTATUS status) { return status >= 0; }

// BCryptCloseAlgorithmProvider takes a second argument, so the provider is
// not a handle of platform::Owned's shape.
struct Provider {
  BCRYPT_ALG_HANDLE handle = nullptr;
  Provider() {
    if (!Ok(BCryptOpenAlgorithmProvider(&handle, BCRYPT_SHA256_ALGORITHM, nullptr, 0))) handle = nullptr;
  }
  ~Provider() {
    if (handle) BCryptCloseAlgorithmProvider(handle, 0);
  }
  Provider(const Provider&) = delete;
  Provider& operator=(const Provider&) = delete;
};

using HashHandle = platform::Owned<BCRYPT_HASH_HANDLE, BCryptDestroyHash>;

}  // namespace

std::optional<Sha256Digest> Sha256(std::string_view bytes) {
  const Provider sha;
  BCRYPT_HASH_HANDLE made = nullptr;
  if (!sha.handle || !Ok(BCryptCreateHash(sha.handle, &made, nullptr, 0, nullptr, 0, 0))) return std::nullopt;
  const HashHandle hash(made);
  // BCryptHashData takes at most a ULONG at a time.
  constexpr std::size_t kChunk = 1u << 30;
  for (std::size_t at = 0; at < bytes.size(); at += kChunk) {
    const auto part = bytes.substr(at, kChunk);
    auto* data = reinterpret_cast<PUCHAR>(const_cast<char*>(part.data()));
    if (!Ok(BCryptHashData(hash.get(), data, static_cast<ULONG>(part.size()), 0))) return std::nullopt;
  }
  Sha256Digest digest{};
  if (!Ok(BCryptFinishHash(hash.get(), digest.data(), static_cast<ULONG>(digest.size()), 0)))
    return std::nullopt;
  return digest;
}

}  // namespace checksums
