/*
 * Makes P-256 key pairs and signs with them through libcrypto, with memory BIOs carrying the PEM
 * text. A private key handed in goes through ReadPrivate first, so the signing code can count on a
 * key whose public half ReadPublicKeyPem accepts. Keys, contexts and BIOs sit in owned handles, so
 * a throw still frees them.
 */
#include <openssl/bio.h>
#include <openssl/evp.h>
#include <openssl/pem.h>

#include <memory>
#include <stdexcept>

#include "signature/key_file.h"
#include "signature/openssl_handles.h"
#include "signature/signature_file.h"
#include "signature/signer.h"

namespace signature {
namespace {

using openssl::Context;
using openssl::Key;
using Bio = platform::Owned<BIO*, BIO_free_all>;

std::string Text(BIO* bio) {
  char* data = nullptr;
  // BIO_get_mem_data only lends a pointer into the BIO's own buffer, so the text is copied while
  // the BIO lives.
  const long size = BIO_get_mem_data(bio, &data);
  return size > 0 ? std::string(data, static_cast<std::size_t>(size)) : std::string();
}

std::string PublicPem(EVP_PKEY* key) {
  const Bio out(BIO_new(BIO_s_mem()));
  if (!out || PEM_write_bio_PUBKEY(out.get(), key) != 1)
    throw std::runtime_error("cannot write the public key");
  return Text(out.get());
}

Key ReadPrivate(std::string_view pem) {
  const Bio in(BIO_new_mem_buf(pem.data(), static_cast<int>(pem.size())));
  Key key(in ? PEM_read_bio_PrivateKey(in.get(), nullptr, nullptr, nullptr) : nullptr);
  // The type "EC" leaves the curve open. Writing the public key and reading it back settles it,
  // because ReadPublicKeyPem takes only the P-256 prefix.
  if (!key || !EVP_PKEY_is_a(key.get(), "EC") || !ReadPublicKeyPem(PublicPem(key.get())))
    throw std::runtime_error("the private key is no P-256 key in PEM form");
  return key;
}

}  // namespace

KeyPair MakeKeyPair() {
  const Key key(EVP_EC_gen("P-256"));
  if (!key) throw std::runtime_error("cannot make a P-256 key pair");
  const Bio out(BIO_new(BIO_s_mem()));
  if (!out || PEM_write_bio_PrivateKey(out.get(), key.get(), nullptr, nullptr, 0, nullptr, nullptr) != 1)
    throw std::runtime_error("cannot write the private key");
  return {Text(out.get()), PublicPem(key.get())};
}

std::string PublicKeyOf(std::string_view private_pem) { return PublicPem(ReadPrivate(private_pem).get()); }

std::string SignSums(std::string_view private_pem, std::string_view sums) {
  const Key key = ReadPrivate(private_pem);
  const Context context(EVP_MD_CTX_new());
  std::size_t size = 0;
  const auto* message = reinterpret_cast<const unsigned char*>(sums.data());
  if (!context || EVP_DigestSignInit(context.get(), nullptr, EVP_sha256(), nullptr, key.get()) != 1 ||
      EVP_DigestSign(context.get(), nullptr, &size, message, sums.size()) != 1)
    throw std::runtime_error("cannot sign");
  // The call without a buffer gave the largest possible size. The DER length varies with r and s,
  // so the string is cut to the real size after signing.
  std::string der(size, '\0');
  if (EVP_DigestSign(context.get(), reinterpret_cast<unsigned char*>(der.data()), &size, message,
                     sums.size()) != 1)
    throw std::runtime_error("cannot sign");
  der.resize(size);
  // Needs no test before it is dereferenced: ReadPrivate has already read a point from this same
  // key.
  const auto point = ReadPublicKeyPem(PublicPem(key.get()));
  return WriteSignatureFile(KeyId(*point), der);
}

}  // namespace signature
