// Whether SHA256SUMS carries the signature of a key the program trusts.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace signature {

// A public key the program trusts, with the name it is shown by.
struct TrustedKey {
  std::string name;
  std::string pem;
};

enum class Verdict {
  Trusted,   // made by `signer` over these very sums
  Damaged,   // the signature file is damaged or cut short
  OtherKey,  // made by a key that is not trusted
  NoMatch,   // made by a trusted key, but not over these sums
};

struct SignatureCheck {
  Verdict verdict;
  std::string signer;  // the trusted key's name, for Trusted and NoMatch
};

SignatureCheck CheckSignature(std::string_view sums, std::string_view signature_file,
                              const std::vector<TrustedKey>& trusted);

}  // namespace signature
