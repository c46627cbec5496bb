// The verifier of this platform against published answers, and the reader of
// the signature file against damaged ones.
#include <gtest/gtest.h>

#include <string>

#include "checksums/sha256.h"
#include "signature/base64.h"
#include "signature/key_file.h"
#include "signature/signature_file.h"
#include "signature/verifier.h"

namespace {

using signature::PublicPoint;
using signature::RawSignature;

// Takes two digits at a time and drops an odd last one: "abc" gives the single byte 0xAB. A pair
// that does not start with a hex digit makes std::stoi throw.
std::string Bytes(const std::string& hex) {
  std::string bytes;
  for (std::size_t i = 0; i + 1 < hex.size(); i += 2)
    bytes += static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16));
  return bytes;
}

// Builds the uncompressed form of a curve point: the marker byte 04, then x and y with 32 bytes
// each, 65 in all. The copy does not check the array's size, so each coordinate must be given as
// 64 digits.
PublicPoint Point(const std::string& x, const std::string& y) {
  const std::string bytes = Bytes("04" + x + y);
  PublicPoint point{};
  std::copy(bytes.begin(), bytes.end(), point.begin());
  return point;
}

// Joins r and s, 32 big-endian bytes each, without any DER framing. As in Point, both need their
// full 64 digits, or s would begin at the wrong byte.
RawSignature Raw(const std::string& r, const std::string& s) {
  const std::string bytes = Bytes(r + s);
  RawSignature raw{};
  std::copy(bytes.begin(), bytes.end(), raw.begin());
  return raw;
}

// RFC 6979, A.2.5: the P-256 key and its SHA-256 signatures of "sample" and "test".
const std::string kUx = "60FED4BA255A9D31C961EB74C6356D68C049B8923B61FA6CE669622E60F29FB6";
const std::string kUy = "7903FE1008B8BC99A41AE9E95628BC64F2F1B20C2D7E9F5177A3C294D4462299";
const std::string kSampleR = "EFD48B2AACB6A8FD1140DD9CD45E81D69D2C877B56AAF991C34D0EA84EAF3716";
const std::string kSampleS = "F7CB1C942D657C41D436C7A1B6E29F65F3E900DBB9AFF4064DC4AB2F843ACDA8";
const std::string kTestR = "F1ABB023518351CD71D881567B1EA663ED3EFCF6C5132B354F28D3B0B7D38367";
const std::string kTestS = "019F4113742A2B14BD25926B49C649155F267E60D3814B4C0CC84250E46F0083";
// The curve's base point: a valid key that made none of these signatures.
const std::string kGx = "6B17D1F2E12C4247F8BCE6E563A440F277037D812DEB33A0F4A13945D898C296";
const std::string kGy = "4FE342E2FE1A7F9B8EE7EB4A7C0F9E162BCE33576B315ECECBB6406837BF51F5";
// ECDSA allows r and s only from 1 to the order minus 1, so this is the smallest value too large,
// and kZero the one just below the range.
const std::string kOrder = "FFFFFFFF00000000FFFFFFFFFFFFFFFFBCE6FAADA7179E84F3B9CAC2FC632551";
const std::string kZero(64, '0');

TEST(Verifier, KnownAnswers) {
  const auto key = Point(kUx, kUy);
  struct Case {
    const char* what;
    PublicPoint key;
    std::string message;
    RawSignature signature;
    bool valid;
  };
  // The two valid rows keep a verifier that refuses everything from passing. Each other row
  // changes one thing about the "sample" row: the message, the signature or the key. The flipped
  // bit is the lowest of s, A8 turned into A9, and the point off the curve pairs the x of one
  // valid key with the y of another.
  const Case cases[] = {
      {"sample", key, "sample", Raw(kSampleR, kSampleS), true},
      {"test", key, "test", Raw(kTestR, kTestS), true},
      {"another message", key, "samplE", Raw(kSampleR, kSampleS), false},
      {"another message's signature", key, "sample", Raw(kTestR, kTestS), false},
      {"r and s swapped", key, "sample", Raw(kSampleS, kSampleR), false},
      {"one bit of s flipped", key, "sample",
       Raw(kSampleR, "F7CB1C942D657C41D436C7A1B6E29F65F3E900DBB9AFF4064DC4AB2F843ACDA9"), false},
      {"another key", Point(kGx, kGy), "sample", Raw(kSampleR, kSampleS), false},
      {"a point off the curve", Point(kUx, kGy), "sample", Raw(kSampleR, kSampleS), false},
      {"r zero", key, "sample", Raw(kZero, kSampleS), false},
      {"s the group order", key, "sample", Raw(kSampleR, kOrder), false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(signature::Verify(c.key, c.message, c.signature), c.valid) << c.what;
  }
}

TEST(Verifier, Sha256KnownAnswers) {
  // FIPS 180-2's examples, and the empty string.
  EXPECT_EQ(checksums::Sha256Hex("abc"), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
  EXPECT_EQ(checksums::Sha256Hex(""), "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
  // One million bytes are exactly 15625 blocks of 64, so this covers hashing across many blocks
  // and padding that needs a block of its own.
  EXPECT_EQ(checksums::Sha256Hex(std::string(1000000, 'a')),
            "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0");
}

TEST(SignatureFile, ReadsWhatItWrites) {
  // DER of the "sample" signature: s needs a leading zero, r does too.
  const std::string der = Bytes("3046022100" + kSampleR + "022100" + kSampleS);
  // A key id is 64 lower-case hex digits; the damaged files below show that 63 digits or capitals
  // are refused.
  const std::string id(64, 'a');
  const auto file = signature::ReadSignatureFile(signature::WriteSignatureFile(id, der));
  ASSERT_TRUE(file);
  EXPECT_EQ(file->key_id, id);
  EXPECT_EQ(file->signature, Raw(kSampleR, kSampleS));
  // A short integer is right-aligned.
  const auto short_r = signature::ReadDerSignature(Bytes("3026020101022100" + kSampleS));
  ASSERT_TRUE(short_r);
  // The DER holds r as the single byte 01, and the raw form needs 32 bytes, so 31 zero bytes go in
  // front of it.
  EXPECT_EQ(*short_r, Raw(std::string(62, '0') + "01", kSampleS));
}

TEST(SignatureFile, RefusesDamagedOnes) {
  const std::string der = Bytes("3046022100" + kSampleR + "022100" + kSampleS);
  const std::string good = signature::WriteSignatureFile(std::string(64, 'a'), der);
  // Most cases below are variations of this file, so their refusal means something only if the
  // undamaged one is accepted.
  ASSERT_TRUE(signature::ReadSignatureFile(good));
  // Wraps the given bytes in an otherwise well-formed file, so that the reader gets past the text
  // and has to judge the DER itself.
  auto with_der = [](const std::string& hex) {
    return signature::WriteSignatureFile(std::string(64, 'a'), Bytes(hex));
  };
  // In an intact signature each integer takes 2 + 33 bytes, so the sequence declares 70, or 0x46.
  // Declaring 0x47 promises a byte that is not there, and the length 0x22 for s asks for 34 bytes
  // where 33 are left. The last case appends as many line ends as a file may have bytes, which
  // takes it over the size limit whatever the length of the good part.
  const std::string cases[] = {
      "",
      good.substr(0, good.size() / 2),
      good.substr(0, good.size() - 6) + "\n",
      "garbage\n",
      good + "one line more\n",
      signature::WriteSignatureFile(std::string(64, 'A'), der),
      signature::WriteSignatureFile(std::string(63, 'a'), der),
      with_der("3046022100" + kSampleR + "022100" + kSampleS + "00"),  // a byte after the sequence
      with_der("3047022100" + kSampleR + "022100" + kSampleS),         // the sequence longer than the bytes
      with_der("30460221" + std::string("00") + kSampleR + "022200" + kSampleS),
      with_der("302602020001022100" + kSampleS),  // a zero it did not need
      with_der("3025020180022100" + kSampleS),    // negative
      with_der("30450220" + kSampleR.substr(0, 64) + "022100" + kSampleS + "00"),
      with_der("3047022200" + std::string("00") + kSampleR + "022100" + kSampleS),  // 33 bytes of value
      with_der("3006020100020100").substr(0, 20),
      good + std::string(signature::kMaxSignatureFile, '\n'),
  };
  for (const auto& text : cases) {
    EXPECT_FALSE(signature::ReadSignatureFile(text)) << text;
  }
}

TEST(PublicKey, ReadsOnlyAP256Key) {
  const auto point = Point(kUx, kUy);
  // The 91 bytes are 26 of header, naming the key type and the curve, followed by the 65 of the
  // point.
  const std::string der = signature::PublicKeyDer(point);
  // Base64 of the 91 bytes, cut to 64 characters a line as openssl does.
  const char* const kPem =
      "-----BEGIN PUBLIC KEY-----\n"
      "MFkwEwYHKoZIzj0CAQYIKoZIzj0DAQcDQgAEYP7UuiVanTHJYet0xjVtaMBJuJI7\n"
      "Yfps5mliLmDyn7Z5A/4QCLi8maQa6elWKLxk8vGyDC1+n1F3o8KU1EYimQ==\n"
      "-----END PUBLIC KEY-----\n";
  const auto read = signature::ReadPublicKeyPem(kPem);
  ASSERT_TRUE(read);
  EXPECT_EQ(*read, point);
  EXPECT_EQ(der.size(), 91u);
  std::string other_curve = der;
  // Only the last byte of the identifier changes, from 7 to 8. All lengths and the point stay as
  // they were, so the reader has to compare the curve and cannot rely on the layout alone.
  other_curve[22] = 0x08;  // the curve's object identifier
  EXPECT_FALSE(signature::ReadPublicKeyPem("-----BEGIN PUBLIC KEY-----\n" + signature::ToBase64(other_curve) +
                                           "\n-----END PUBLIC KEY-----\n"));
  EXPECT_FALSE(signature::ReadPublicKeyPem("-----BEGIN PUBLIC KEY-----\n-----END PUBLIC KEY-----\n"));
  // 80 characters are the 27 of the first line with its line end and 53 of base64, so the text
  // stops inside the body and has no end line.
  EXPECT_FALSE(signature::ReadPublicKeyPem(std::string(kPem).substr(0, 80)));
}

}  // namespace
