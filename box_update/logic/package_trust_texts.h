// What the window says about a package's signature, in one place.
#pragma once

namespace box_update::trust_texts {

inline constexpr const char* kUntrusted = "The update package cannot be trusted: ";
inline constexpr const char* kAdvice =
    " Nothing was sent to the box. Download the package again from its maker.";
inline constexpr const char* kNoSums = "SHA256SUMS is missing or cannot be read.";
inline constexpr const char* kNoSignature =
    "it has no signature (SHA256SUMS.sig is missing or is not a file).";
inline constexpr const char* kDamaged = "its signature SHA256SUMS.sig is damaged or cut short.";
inline constexpr const char* kOtherKey = "SHA256SUMS.sig was made with a key this program does not trust.";
// The signer's name follows.
inline constexpr const char* kChangedAfterSigning = "SHA256SUMS was changed after it was signed by ";
inline constexpr const char* kNotListed = " is not listed in SHA256SUMS.";
inline constexpr const char* kUnreadableFolder = "the package folder cannot be read.";

// Lines of the window's log; the signer's name follows the first.
inline constexpr const char* kSignedBy = "Package signed by: ";
inline constexpr const char* kNoTrustedKey =
    "This build trusts no signing key: the package's signature is not checked.";

}  // namespace box_update::trust_texts
