/*
 * Reads and writes the three-line signature file. Reading goes down in layers, from size and lines
 * to the key id, the base64, the DER and finally raw r and s, and the first layer that does not
 * fit ends it with nothing. Whether the signature matches anything is not decided here. Writing
 * takes the key id and the DER bytes as given and checks neither.
 */
#include "signature/signature_file.h"

#include <algorithm>
#include <vector>

#include "signature/base64.h"
#include "util/text_lines.h"

namespace signature {
namespace {

constexpr std::string_view kHeading = "ECDSA P-256 SHA-256";
constexpr std::string_view kKey = "key ";
constexpr std::string_view kSignature = "signature ";

bool IsKeyId(std::string_view text) {
  return text.size() == 64 && std::all_of(text.begin(), text.end(), [](char c) {
           return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f');
         });
}

// One INTEGER of at most 32 bytes of value, written right-aligned into `out`.
bool ReadInteger(std::string_view& der, std::uint8_t* out) {
  if (der.size() < 2 || der[0] != 0x02) return false;
  const auto length = static_cast<std::size_t>(static_cast<std::uint8_t>(der[1]));
  // 33 leaves room for 32 bytes of value and the zero byte DER puts before a value whose top bit
  // is set.
  if (length == 0 || length > 33 || der.size() < 2 + length) return false;
  auto value = der.substr(2, length);
  // Moves the caller's view on, so that the second call starts at s and ReadDerSignature can see
  // leftover bytes.
  der.remove_prefix(2 + length);
  const auto first = static_cast<std::uint8_t>(value[0]);
  if (first & 0x80) return false;  // negative
  if (first == 0 && value.size() > 1) {
    if (!(static_cast<std::uint8_t>(value[1]) & 0x80)) return false;  // a zero byte it did not need
    value.remove_prefix(1);
  }
  // A 33-byte value that does not start with zero gets this far and would overrun the 32 bytes at
  // `out`.
  if (value.size() > 32) return false;
  std::fill(out, out + 32, std::uint8_t{0});
  std::copy(value.begin(), value.end(), out + (32 - value.size()));
  return true;
}

}  // namespace

std::optional<RawSignature> ReadDerSignature(std::string_view der) {
  if (der.size() < 2 || der[0] != 0x30) return std::nullopt;
  const auto length = static_cast<std::size_t>(static_cast<std::uint8_t>(der[1]));
  // From 0x80 on the byte would begin DER's long form. Two INTEGERs of at most 35 bytes each make
  // 70, so the short form is enough.
  if (length >= 0x80 || der.size() != 2 + length) return std::nullopt;
  der.remove_prefix(2);
  RawSignature raw{};
  if (!ReadInteger(der, raw.data()) || !ReadInteger(der, raw.data() + 32) || !der.empty())
    return std::nullopt;
  return raw;
}

std::optional<SignatureFile> ReadSignatureFile(std::string_view bytes) {
  if (bytes.size() > kMaxSignatureFile) return std::nullopt;
  if (!bytes.empty() && bytes.back() == '\n') bytes.remove_suffix(1);
  const auto lines = box_update::SplitLfLines(bytes);
  if (lines.size() != 3 || lines[0] != kHeading || lines[1].substr(0, kKey.size()) != kKey ||
      lines[2].substr(0, kSignature.size()) != kSignature)
    return std::nullopt;
  SignatureFile file;
  file.key_id = std::string(lines[1].substr(kKey.size()));
  if (!IsKeyId(file.key_id)) return std::nullopt;
  const auto der = FromBase64(lines[2].substr(kSignature.size()));
  if (!der) return std::nullopt;
  const auto raw = ReadDerSignature(*der);
  if (!raw) return std::nullopt;
  file.signature = *raw;
  return file;
}

std::string WriteSignatureFile(const std::string& key_id, std::string_view der_signature) {
  return std::string(kHeading) + "\n" + std::string(kKey) + key_id + "\n" + std::string(kSignature) +
         ToBase64(der_signature) + "\n";
}

}  // namespace signature
