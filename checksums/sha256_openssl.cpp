/*
 * Hashes in one EVP_Digest call; a failed call or a size other than 32 bytes gives nothing.
 */
#include <openssl/evp.h>

#include "checksums/sha256.h"

namespace checksums {

std::optional<Sha256Digest> Sha256(std::string_view bytes) {
  Sha256Digest digest{};
  unsigned int size = 0;
  if (EVP_Digest(bytes.data(), bytes.size(), digest.data(), &size, EVP_sha256(), nullptr) != 1 ||
      size != digest.size())
    return std::nullopt;
  return digest;
}

}  // namespace checksums
