// libcrypto's objects as owned handles, each freed by its own free call.
#pragma once

#include <openssl/evp.h>

#include "platform/owned.h"

namespace signature::openssl {

using Key = platform::Owned<EVP_PKEY*, EVP_PKEY_free>;
using Context = platform::Owned<EVP_MD_CTX*, EVP_MD_CTX_free>;

}  // namespace signature::openssl
