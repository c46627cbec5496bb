/*
 * Checks a signature with CNG, which takes a finished digest, so the message is hashed first. No
 * DER is needed here: X and Y follow a small header, and r and s go in as they are. A failure at
 * any step answers false.
 */
#include <windows.h>
// windows.h first: bcrypt.h needs its types.
#include <bcrypt.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <vector>

#include "checksums/sha256.h"
#include "platform/owned.h"
#include "signature/verifier.h"

namespace signature {
namespace {

// Warnings and errors are negative; success and informational codes are not.
bool Ok(NTSTATUS status) { return status >= 0; }

struct Provider {
  BCRYPT_ALG_HANDLE handle = nullptr;
  explicit Provider(LPCWSTR algorithm) {
    if (!Ok(BCryptOpenAlgorithmProvider(&handle, algorithm, nullptr, 0))) handle = nullptr;
  }
  ~Provider() {
    if (handle) BCryptCloseAlgorithmProvider(handle, 0);
  }
  // A copy would close the same handle twice.
  Provider(const Provider&) = delete;
  Provider& operator=(const Provider&) = delete;
};

using KeyHandle = platform::Owned<BCRYPT_KEY_HANDLE, BCryptDestroyKey>;

}  // namespace

bool Verify(const PublicPoint& point, std::string_view message, const RawSignature& signature) {
  const auto digest = checksums::Sha256(message);
  if (!digest) return false;
  const Provider ecdsa(BCRYPT_ECDSA_P256_ALGORITHM);
  if (!ecdsa.handle) return false;
  // BCRYPT_ECCKEY_BLOB, then X and Y: the point without its leading 0x04.
  std::vector<UCHAR> blob(sizeof(BCRYPT_ECCKEY_BLOB) + 64);
  // 32 is the length of one coordinate in bytes, hence the 64 bytes behind the header.
  const BCRYPT_ECCKEY_BLOB header{BCRYPT_ECDSA_PUBLIC_P256_MAGIC, 32};
  std::memcpy(blob.data(), &header, sizeof header);
  std::copy(point.begin() + 1, point.end(), blob.begin() + sizeof header);
  BCRYPT_KEY_HANDLE imported = nullptr;
  if (!Ok(BCryptImportKeyPair(ecdsa.handle, nullptr, BCRYPT_ECCPUBLIC_BLOB, &imported, blob.data(),
                              static_cast<ULONG>(blob.size()), 0)))
    return false;
  // Declared after `ecdsa`, so the key is destroyed before its provider is closed.
  const KeyHandle key(imported);
  std::array<UCHAR, 64> raw{};
  std::copy(signature.begin(), signature.end(), raw.begin());
  // Compared with zero instead of using Ok, so that an informational status does not pass for a
  // valid signature.
  return BCryptVerifySignature(key.get(), nullptr, const_cast<PUCHAR>(digest->data()),
                               static_cast<ULONG>(digest->size()), raw.data(), static_cast<ULONG>(raw.size()),
                               0) == 0;
}

}  // namespace signature
