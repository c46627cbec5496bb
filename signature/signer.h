// The maker's side, on Linux: a new key pair, and the signature file of a
// SHA256SUMS. Every failure throws std::runtime_error with a text for the
// maker.
#pragma once

#include <string>
#include <string_view>

namespace signature {

struct KeyPair {
  std::string private_pem;  // PKCS #8, unencrypted: for the maker's offline store only
  std::string public_pem;   // what the programs are built to trust
};

KeyPair MakeKeyPair();

// The public key that belongs to a private one, as PEM.
std::string PublicKeyOf(std::string_view private_pem);

// The content of SHA256SUMS.sig for `sums`.
std::string SignSums(std::string_view private_pem, std::string_view sums);

}  // namespace signature
