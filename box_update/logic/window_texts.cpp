/*
 * Builds the messages that need a value put into them; the fixed wording is constants in the
 * header. The functions only join strings, so the caller's words appear exactly as passed.
 */
#include "box_update/logic/window_texts.h"

namespace box_update::texts {

std::string MissingScript(const std::string& script) { return "Not Exists File \"" + script + "\""; }

std::string BoxUnusable(const std::string& loader_words) {
  return "The box was found but could not be used: " + loader_words;
}

std::string StartRefusal(const std::string& why) { return "box_update cannot start: " + why; }

std::string CannotOpen(const std::string& file_name) { return "Cannot open file \"" + file_name + "\""; }

std::string NoSecondLine(const std::string& file_name) { return "\"" + file_name + "\" has no second line"; }

namespace {
// Starts with a space because it is appended directly after the full stop of the sentence before
// it.
constexpr const char* kPackageAdvice = " Nothing was sent to the box. Copy or download the package again.";
}  // namespace

std::string PackageUnreadable(const std::string& sums_file) {
  return "The update package cannot be checked: " + sums_file + " cannot be read." + kPackageAdvice;
}

// The subject and what is wrong with it are joined by one space and closed with a full stop, so
// `what` has to read as the rest of the sentence and carry no full stop itself.
std::string PackageDamaged(const std::string& subject, const std::string& what) {
  return "The update package is damaged: " + subject + " " + what + "." + kPackageAdvice;
}

std::string Percent(int percent) { return std::to_string(percent) + " %"; }

std::string TimeLeft(std::chrono::seconds left) {
  const long long seconds = left.count();
  // 59 gives "59 s left", 60 gives "1 min 0 s left"; there is no hour step, so 3725 gives "62 min
  // 5 s left".
  if (seconds < 60) return std::to_string(seconds) + " s left";
  return std::to_string(seconds / 60) + " min " + std::to_string(seconds % 60) + " s left";
}

std::string NoProgress(std::chrono::seconds limit) {
  return "No progress for " + std::to_string(limit.count()) +
         " s: the box may be unplugged. Stop ends the update.";
}

std::vector<std::string> ClosingMessage(const std::string& web_address) {
  // The address goes on the last line, indented by two spaces.
  return {"",
          " You have applied this update",
          " to this control box.",
          "",
          " If you have a 6DOF system, please perform",
          " the same procedure for each of your control boxes.",
          "",
          " Now you can proceed to:",
          "  " + web_address};
}

}  // namespace box_update::texts

namespace box_update::texts::trust {

std::string DoesNotVerify(const std::string& key_name) {
  return "SHA256SUMS.sig does not verify with the key \"" + key_name +
         "\" it names: SHA256SUMS was changed after signing, or another key made the signature.";
}

}  // namespace box_update::texts::trust
