/*
 * Checks a package's files against its SHA256SUMS and turns the first issue into text for the
 * user. DamagedPackage reads the list and hands its text to FirstSumsProblem, which a caller that
 * already holds that text can use directly.
 */
#include "box_update/logic/package_sums.h"

#include "box_update/logic/window_texts.h"

#include "checksums/sha256sums.h"

namespace box_update {

std::optional<std::string> DamagedPackage(const FileSystem& files,
                                          const std::filesystem::path& start_folder) {
  const auto sums_file = start_folder / checksums::kSumsFile;
  const auto sums = files.ReadBytes(sums_file);
  if (!sums) {
    // ReadBytes gives nothing in both cases, so IsFile tells them apart: without a list there is
    // nothing to check, while a list that is there but cannot be read refuses the package.
    if (!files.IsFile(sums_file)) return std::nullopt;
    return texts::PackageUnreadable(checksums::kSumsFile);
  }
  const auto problem = FirstSumsProblem(files, start_folder, *sums);
  if (!problem) return std::nullopt;
  return texts::PackageDamaged(problem->subject, problem->words);
}

std::optional<SumsProblem> FirstSumsProblem(const FileSystem& files,
                                            const std::filesystem::path& start_folder,
                                            std::string_view sums) {
  const auto read = [&](const std::string& path) { return files.ReadBytes(start_folder / path); };
  const auto issues = checksums::CheckSums(sums, read, checksums::Stop::AtFirst);
  if (issues.empty()) return std::nullopt;
  const auto& issue = issues.front();
  return SumsProblem{issue.path.empty() ? checksums::kSumsFile : "\"" + issue.path + "\"",
                     checksums::Describe(issue)};
}

}  // namespace box_update
