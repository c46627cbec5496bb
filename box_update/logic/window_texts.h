// Every text the window's logic puts before the user: captions it sets,
// messages, notices, the progress label's words, the verdict and the closing
// message. Their wording is changed here and nowhere else. The texts the
// window has always shown (the verdict's marks with their uneven spaces, "Not
// Exists File", "HID usb") stay to the letter: users and their support know
// them by sight, and the tests hold them. The controls' own captions are in
// ports/form_layout.h, which both windows build from.
#pragma once

#include <chrono>
#include <string>
#include <vector>

namespace box_update::texts {

// Captions the device reaction sets: the USB label on a serial device and on
// any removal, the title on a HID device and on ST's serial port.
inline constexpr const char* kSerialDevice = "COM";
inline constexpr const char* kNoSerialDevice = " - - -";
inline constexpr const char* kHidTitle = "HID usb";
inline constexpr const char* kStmSerialTitle = "STM com";

// Messages and errors.
std::string MissingScript(const std::string& script);
std::string BoxUnusable(const std::string& loader_words);
std::string StartRefusal(const std::string& why);
std::string CannotOpen(const std::string& file_name);
std::string NoSecondLine(const std::string& file_name);
std::string PackageUnreadable(const std::string& sums_file);
std::string PackageDamaged(const std::string& subject, const std::string& what);

// Asked before a running update is stopped, from the Stop button or when the
// window is closed.
inline constexpr const char* kStopQuestion =
    "Stop the update now? The box keeps no usable firmware until an update runs to its end.";

// The progress label: its percentage, the time left, and the words that
// replace them when the script has ended. The box restarts by itself after a
// good transfer; after a failed one its bootloader stays on the bus and no
// removal brings the verdict: either way the user may unplug it now.
std::string Percent(int percent);
std::string TimeLeft(std::chrono::seconds left);
inline constexpr const char* kUpdateStepEnded = "Update step ended: you may unplug the box.";

// The stall notices.
std::string NoProgress(std::chrono::seconds limit);
inline constexpr const char* kBoxLeft = "The box has left the USB bus. Stop ends the update.";

// Beside the verdict (never in the text area) when a transfer failed and the
// box had left the bus during the update: the loaders' logs cannot tell, and
// the verdict line alone does not say what to do. One line in both windows
// (the Win32 notice does not wrap); the box stays in its bootloader until it
// gets a whole image, so running the update again is all it takes.
inline constexpr const char* kDisconnectedDuringUpdate =
    "The box was disconnected during the update: run the update again.";

// The verdict line: kVerdict, then one mark per image; a mark that holds
// kFailedMark is a failed image, and only a verdict without one is followed
// by kSuccess and the closing message.
inline constexpr const char* kVerdict = "firmware: ";
inline constexpr const char* kFailedMark = "-??";
struct Mark {
  const char* ok;
  const char* failed;
};
// Judged by the markers the main script leaves (_load_T.tmp, _load_Y.tmp).
inline constexpr Mark kSecondImageByMarker{"T-ok ;", "T-??; "};
inline constexpr Mark kImageByMarker{" Y-ok ;", " Y-?? ;"};
// Judged by the load log of a named bootloader's script.
inline constexpr Mark kImageByLog{"Y-ok ;", "Y-??; "};
inline constexpr Mark kSecondImageByLog{"T-ok ;", "T-??; "};
inline constexpr const char* kSuccess = " Update successfully completed.";
// The lines that replace the first five after a good update.
std::vector<std::string> ClosingMessage(const std::string& web_address);

// What the window says of a package's signature. A refusal is kUntrusted,
// one of the reasons, then kAdvice.
namespace trust {

inline constexpr const char* kUntrusted = "The update package cannot be trusted: ";
inline constexpr const char* kAdvice =
    " Nothing was sent to the box. Download the package again from its maker.";
inline constexpr const char* kNoSums = "SHA256SUMS is missing or cannot be read.";
inline constexpr const char* kNoSignature =
    "it has no signature (SHA256SUMS.sig is missing or is not a file).";
inline constexpr const char* kDamaged = "its signature SHA256SUMS.sig is damaged or cut short.";
inline constexpr const char* kOtherKey = "SHA256SUMS.sig was made with a key this program does not trust.";
// The signature names a trusted key but does not verify with it: the sums
// were changed after signing, or another key made it and copied the name.
std::string DoesNotVerify(const std::string& key_name);
inline constexpr const char* kNotListed = " is not listed in SHA256SUMS.";
// A package holds plain files only: a link could point the check at one file
// and the programs at another.
inline constexpr const char* kNotAPlainFile = " is a link or special file; a package holds plain files only.";
inline constexpr const char* kUnreadableFolder = "the package folder cannot be read.";

// The window's package status line (UpdateView::ShowPackageStatus); the
// signer's name follows the first.
inline constexpr const char* kSignedBy = "Package signed by: ";
inline constexpr const char* kNoTrustedKey =
    "This build trusts no signing key: the package's signature is not checked.";

}  // namespace trust

}  // namespace box_update::texts
