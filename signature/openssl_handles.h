// libcrypto's objects as owned handles, each freed by its own free call.
#pragma once

#include <openssl/evp.h>

#include <memory>

namespace signature::openssl {

template <auto Free>
struct Deleter {
  template <typename T>
  void operator()(T* p) const {
    Free(p);
  }
};
using Key = std::unique_ptr<EVP_PKEY, Deleter<EVP_PKEY_free>>;
using Context = std::unique_ptr<EVP_MD_CTX, Deleter<EVP_MD_CTX_free>>;

}  // namespace signature::openssl
