// Authenticode, the publisher's signature that Windows shows instead of
// "Unknown publisher": which files of a package carry one, signing a program
// with the maker's code-signing certificate, and verifying a signature and
// naming its signer. The signing itself is osslsigncode's, through its port.
#pragma once

#include <string>
#include <string_view>

#include "package_update/signing_tool.h"

namespace package {

// The maker's certificate and key, as files (paths passed to the tool whole):
// a certificate and its private key, or one PKCS#12 file holding both.
struct CodeSigningKey {
  std::string certificate;
  std::string private_key;
  std::string pkcs12;
  std::string password_file;  // the key's password, when it has one
  std::string timestamp_url;  // a time-stamping server; empty: none
};

// Whether a PE file's data directory points at a certificate table, where
// Authenticode signatures live. Any bytes are accepted.
bool HasCertificateTable(std::string_view bytes);

struct Signed {
  std::string bytes;  // the signed program, when `error` is empty
  std::string error;  // one sentence naming the program and the key files
};
Signed SignProgram(SigningToolPort& tool, const CodeSigningKey& key, const std::string& path,
                   const std::string& bytes);

struct CodeSignatureCheck {
  enum class Verdict {
    Trusted,     // intact, and its certificate chains to a given authority
    Intact,      // intact; no authority was given, so the chain was not checked
    Untrusted,   // its certificate does not chain to a given authority
    Changed,     // the program was changed after it was signed
    Unreadable,  // the signature is damaged or cut short
    NoTool,      // the tool could not be run or did not end in time
  } verdict = Verdict::Unreadable;
  std::string signer;  // the signer's common name, when the signature names one
  std::string detail;  // the tool's own words on a failure
};

// `authorities`: the trusted CA certificates as PEM; empty: chain not checked.
CodeSignatureCheck VerifyProgram(SigningToolPort& tool, const std::string& bytes,
                                 const std::string& authorities);
// How osslsigncode's verify output reads (the port's part kept out).
CodeSignatureCheck ReadVerifyOutcome(const ToolOutcome& outcome, bool chain_checked);

}  // namespace package
