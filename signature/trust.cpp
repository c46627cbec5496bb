/*
 * Finds the trusted key that the signature file names and lets Verify decide with it; the first
 * matching key settles the verdict, even a failed one, and entries whose PEM cannot be read are
 * skipped.
 */
#include "signature/trust.h"

#include "signature/key_file.h"
#include "signature/signature_file.h"
#include "signature/verifier.h"

namespace signature {

SignatureCheck CheckSignature(std::string_view sums, std::string_view signature_file,
                              const std::vector<TrustedKey>& trusted) {
  const auto file = ReadSignatureFile(signature_file);
  if (!file) return {Verdict::Damaged, {}};
  for (const auto& key : trusted) {
    const auto point = ReadPublicKeyPem(key.pem);
    if (!point || KeyId(*point) != file->key_id) continue;
    // The key id only picks the key: the signature alone decides.
    return {Verify(*point, sums, file->signature) ? Verdict::Trusted : Verdict::NoMatch, key.name};
  }
  return {Verdict::OtherKey, {}};
}

}  // namespace signature
