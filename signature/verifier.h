// ECDSA P-256 over SHA-256 with the system's own library: libcrypto on
// Linux (verifier_openssl.cpp), CNG on Windows (verifier_win.cpp).
#pragma once

#include <string>
#include <string_view>

#include "signature/key_file.h"
#include "signature/signature_file.h"

namespace signature {

// True only when `signature` is the key's signature of `message`; a point
// off the curve or any failure of the library answers false.
bool Verify(const PublicPoint& key, std::string_view message, const RawSignature& signature);

}  // namespace signature
