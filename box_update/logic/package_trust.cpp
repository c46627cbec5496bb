#include "box_update/logic/package_trust.h"

#include <algorithm>
#include <set>

#include "box_update/logic/package_sums.h"
#include "box_update/logic/window_texts.h"
#include "checksums/sha256sums.h"
#include "contracts/written_files.h"
#include "signature/signature_file.h"
#include "signature/verifier.h"

namespace box_update {
namespace {

namespace trust = texts::trust;

PackageTrust Refuse(const std::string& reason) { return {trust::kUntrusted + reason + trust::kAdvice, {}}; }

// SHA256SUMS and its signature are the package's own record of itself; what
// the programs write while they run no maker can list.
bool NeedsNoListing(const std::string& path) {
  return path == checksums::kSumsFile || path == signature::kSignatureFile ||
         contracts::WrittenByThePrograms(path);
}

// Sorted, so that the file a refusal names does not depend on the folder's order.
std::vector<FoundEntry> Sorted(std::vector<FoundEntry> entries) {
  std::sort(entries.begin(), entries.end(),
            [](const FoundEntry& a, const FoundEntry& b) { return a.name < b.name; });
  return entries;
}

std::optional<std::string> FirstUnlisted(const std::vector<FoundEntry>& present, const std::string& sums) {
  const auto listed = checksums::ListedPaths(sums);
  const std::set<std::string> listed_set(listed.begin(), listed.end());
  for (const auto& entry : present) {
    if (!NeedsNoListing(entry.name) && !listed_set.count(entry.name)) return entry.name;
  }
  return std::nullopt;
}

}  // namespace

PackageTrust CheckPackageTrust(const FileSystem& files, const std::filesystem::path& start_folder,
                               const std::vector<signature::TrustedKey>& trusted) {
  if (trusted.empty()) return {DamagedPackage(files, start_folder), trust::kNoTrustedKey};
  const auto listing = files.ListFiles(start_folder);
  if (!listing) return Refuse(trust::kUnreadableFolder);
  const std::vector<FoundEntry> present = Sorted(*listing);
  // Before anything is read: a read would follow a link, and a link where a
  // program writes would send its writes elsewhere.
  for (const auto& entry : present) {
    if (!entry.is_file) return Refuse("\"" + entry.name + "\"" + trust::kNotAPlainFile);
  }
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
      return Refuse(trust::DoesNotVerify(check.signer));
    case signature::Verdict::Trusted:
      break;
  }
  if (const auto unlisted = FirstUnlisted(present, *sums))
    return Refuse("\"" + *unlisted + "\"" + trust::kNotListed);
  if (const auto problem = FirstSumsProblem(files, start_folder, *sums))
    return Refuse(problem->subject + " " + problem->words + ".");
  return {std::nullopt, trust::kSignedBy + check.signer};
}

}  // namespace box_update
