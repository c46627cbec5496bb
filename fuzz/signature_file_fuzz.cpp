// The readers of a package's signature: SHA256SUMS.sig (with the DER
// signature and base64 inside it) and a public key in PEM form; whatever
// they take goes on to the platform's verifier. Input: the file's bytes.
#include <cstdint>
#include <string>
#include <string_view>

#include "signature/base64.h"
#include "signature/key_file.h"
#include "signature/signature_file.h"
#include "signature/verifier.h"
#include "tests/fakes/work_folder.h"

namespace {

using fuzz::Check;

// A point on P-256 (the curve's base point), so that signatures the reader
// takes reach the verifier's arithmetic.
signature::PublicPoint BasePoint() {
  const std::string hex =
      "046B17D1F2E12C4247F8BCE6E563A440F277037D812DEB33A0F4A13945D898C2964FE342E2FE1A7F9B8EE7EB4A7C0F9E16"
      "2BCE33576B315ECECBB6406837BF51F5";
  signature::PublicPoint point{};
  for (std::size_t i = 0; i < point.size(); ++i)
    point[i] = static_cast<std::uint8_t>(std::stoi(hex.substr(2 * i, 2), nullptr, 16));
  return point;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  if (const auto file = signature::ReadSignatureFile(bytes)) {
    Check(size <= signature::kMaxSignatureFile, "a signature file over the size limit was read");
    Check(file->key_id.size() == 64, "a key id that is not 64 digits");
    static const auto point = BasePoint();
    signature::Verify(point, bytes, file->signature);
  }
  signature::ReadDerSignature(bytes);
  if (const auto key = signature::ReadPublicKeyPem(bytes)) {
    Check((*key)[0] == 0x04, "a point that is not uncompressed");
    Check(signature::PublicKeyDer(*key).size() == 91, "a key of another length");
  }
  Check(signature::FromBase64(signature::ToBase64(bytes)) == std::string(bytes),
        "base64 does not round-trip");
  return 0;
}
