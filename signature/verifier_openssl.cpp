/*
 * Checks a signature with libcrypto, which wants both key and signature in DER: the point goes
 * back into its SubjectPublicKeyInfo, r and s into a SEQUENCE. EVP_DigestVerify does the hashing,
 * so the message is passed whole. DerOf reports failure as an empty string, which Verify turns
 * into false.
 */
#include <openssl/bn.h>
#include <openssl/ecdsa.h>
#include <openssl/evp.h>
#include <openssl/x509.h>

#include <memory>

#include "signature/openssl_handles.h"
#include "signature/verifier.h"

namespace signature {
namespace {

using openssl::Context;
using openssl::Key;
using Sig = platform::Owned<ECDSA_SIG*, ECDSA_SIG_free>;
using Number = platform::Owned<BIGNUM*, BN_free>;

// libcrypto takes the DER form; the raw r and s are turned back into it.
std::string DerOf(const RawSignature& raw) {
  Sig sig(ECDSA_SIG_new());
  Number r(BN_bin2bn(raw.data(), 32, nullptr));
  Number s(BN_bin2bn(raw.data() + 32, 32, nullptr));
  if (!sig || !r || !s || ECDSA_SIG_set0(sig.get(), r.get(), s.get()) != 1) return {};
  // After ECDSA_SIG_set0 succeeds, `sig` owns both numbers; without the releases they would be
  // freed twice. When it fails, the handles still own them.
  r.release();
  s.release();
  const int size = i2d_ECDSA_SIG(sig.get(), nullptr);
  if (size <= 0) return {};
  std::string der(static_cast<std::size_t>(size), '\0');
  // i2d_ECDSA_SIG moves this pointer past what it writes, so it gets one of its own.
  auto* out = reinterpret_cast<unsigned char*>(der.data());
  if (i2d_ECDSA_SIG(sig.get(), &out) != size) return {};
  return der;
}

}  // namespace

bool Verify(const PublicPoint& point, std::string_view message, const RawSignature& signature) {
  const std::string spki = PublicKeyDer(point);
  const auto* in = reinterpret_cast<const unsigned char*>(spki.data());
  const Key key(d2i_PUBKEY(nullptr, &in, static_cast<long>(spki.size())));
  if (!key) return false;
  const std::string der = DerOf(signature);
  const Context context(EVP_MD_CTX_new());
  if (der.empty() || !context ||
      EVP_DigestVerifyInit(context.get(), nullptr, EVP_sha256(), nullptr, key.get()) != 1)
    return false;
  // Compared with 1 because an error can come back negative, which would count as true.
  return EVP_DigestVerify(context.get(), reinterpret_cast<const unsigned char*>(der.data()), der.size(),
                          reinterpret_cast<const unsigned char*>(message.data()), message.size()) == 1;
}

}  // namespace signature
