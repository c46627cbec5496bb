#include "box_update/logic/package_trust.h"

#include <algorithm>
#include <set>

#include "box_update/logic/package_sums.h"
#include "box_update/logic/window_texts.h"
#include "checksums/sha256sums.h"
#include "contracts/file_names.h"
#include "contracts/presence_line.h"
#include "contracts/progress_format.h"
#include "signature/signature_file.h"
#include "signature/verifier.h"

namespace box_update {
namespace {

namespace trust = texts::trust;

PackageTrust Refuse(const std::string& reason) { return {trust::kUntrusted + reason + trust::kAdvice, {}}; }

// What the window, the scripts, the loaders and the virtual box (its
// presence file) write while they run: no maker can list them, and none of
// them is run or sent.
bool WrittenByThePrograms(const std::string& path) {
  static const std::set<std::string> kWritten = [] {
    std::set<std::string> names{checksums::kSumsFile, signature::kSignatureFile};
    for (const char* name :
         {contracts::kSendLog, contracts::kLoadLog, contracts::kParamLog, contracts::kMarkerFile,
          contracts::kImageMarker, contracts::kSecondImageMarker, contracts::kCheckHidLog,
          contracts::kPresenceFile, progress::kProgressFile, progress::kProgressTempFile}) {
      names.insert(std::string(contracts::kTmpFolder) + "/" + name);
    }
    // flash_loader_basic leaves its marker in the folder above its own, and a
    // failed run leaves it there.
    names.insert(contracts::kMarkerFile);
    return names;
  }();
  return kWritten.count(path) > 0;
}

std::optional<std::string> FirstUnlisted(std::vector<std::string> present, const std::string& sums) {
  const auto listed = checksums::ListedPaths(sums);
  const std::set<std::string> listed_set(listed.begin(), listed.end());
  std::sort(present.begin(), present.end());
  for (const auto& path : present) {
    if (!WrittenByThePrograms(path) && !listed_set.count(path)) return path;
  }
  return std::nullopt;
}

}  // namespace

PackageTrust CheckPackageTrust(const FileSystem& files, const std::filesystem::path& start_folder,
                               const std::vector<signature::TrustedKey>& trusted) {
  if (trusted.empty()) return {DamagedPackage(files, start_folder), trust::kNoTrustedKey};
  const auto sums = files.ReadBytes(start_folder / checksums::kSumsFile);
  if (!sums) return Refuse(trust::kNoSums);
  const auto signature_bytes = files.ReadBytes(start_folder / signature::kSignatureFile);
  if (!signature_bytes) return Refuse(trust::kNoSignature);
  const auto check = signature::CheckSignature(*sums, *signature_bytes, trusted);
  switch (check.verdict) {
    case signature::Verdict::Damaged:
      return Refuse(trust::kDamaged);
    case signature::Verdict::OtherKey:
      return Refuse(trust::kOtherKey);
    case signature::Verdict::NoMatch:
      return Refuse(trust::kChangedAfterSigning + check.signer + ".");
    case signature::Verdict::Trusted:
      break;
  }
  const auto present = files.ListFiles(start_folder);
  if (!present) return Refuse(trust::kUnreadableFolder);
  if (const auto unlisted = FirstUnlisted(*present, *sums))
    return Refuse("\"" + *unlisted + "\"" + trust::kNotListed);
  const auto read = [&](const std::string& path) { return files.ReadBytes(start_folder / path); };
  const auto issues = checksums::CheckSums(*sums, read, checksums::Stop::AtFirst, signature::Sha256Hex);
  if (!issues.empty()) {
    const auto& issue = issues.front();
    const std::string subject = issue.path.empty() ? checksums::kSumsFile : "\"" + issue.path + "\"";
    return Refuse(subject + " " + checksums::Describe(issue) + ".");
  }
  return {std::nullopt, trust::kSignedBy + check.signer};
}

}  // namespace box_update
