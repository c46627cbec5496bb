// TForm1's verdict after a removal: the load log or the tmp files of the
// last script, the verdict line, the closing message and the deletions.
#include "box_update/logic/unit1.h"

#include "box_update/logic/window_texts.h"

#include <vector>

#include "contracts/file_names.h"
#include "contracts/log_lines.h"
#include "util/text_search.h"

namespace box_update {

void TForm1::UsbRemoval() {
  if (!Run_Flag) return;
  ports_.view.SetVisible(Control::Lab_4, true);
  std::string verdict = texts::kVerdict;
  if (Contains(Bat_Run, kScript2_2) || Contains(Bat_Run, kScript3)) {
    verdict += LogVerdict(contracts::kLoadLog);
  } else {
    const bool second_judged =
        ports_.view.IsChecked(Control::RadBut_V_0) && ports_.files.IsFile(contracts::kSecondImage);
    // A broken transfer's marker is not read, so it stays for inspection.
    const Broken broken = BrokenByDeparture(second_judged);
    if (ports_.view.IsChecked(Control::RadBut_V_0)) {
      verdict.clear();
      if (second_judged) {
        const texts::Mark mark = texts::kSecondImageByMarker;
        verdict += !broken.second && TmpDone(contracts::kSecondImageMarker) ? mark.ok : mark.failed;
      }
    }
    const texts::Mark mark = texts::kImageByMarker;
    verdict += !broken.image && TmpDone(contracts::kImageMarker) ? mark.ok : mark.failed;
  }
  Bat_Run.clear();
  // One update, one verdict: a later removal of any other device (a mouse)
  // must not add a second verdict under this one.
  Run_Flag = false;
  const bool failed = Contains(verdict, texts::kFailedMark);
  ReportDeparture(failed);
  if (failed) {
    ports_.view.AppendLine(verdict);
    return;
  }
  ports_.view.AppendLine(verdict + texts::kSuccess);
  for (int i = 0; i < 5; ++i) {
    if (ports_.view.LineCount() > 0) ports_.view.DeleteFirstLine();
  }
  for (const auto& line : texts::ClosingMessage(ClosingWebAddress())) ports_.view.AppendLine(line);
}

std::string TForm1::LogVerdict(const std::string& log_name) {
  // A missing log, or lines missing from it, judge as a failed transfer.
  TryLoadLines(log_name);
  // The loaders log every acknowledge of the device into the same file, between
  // and after the transfer lines; counted as lines, they would fail a transfer
  // that completed. The transfer lines are judged without them.
  std::vector<std::string> transfer;
  for (const auto& line : ListBox1) {
    if (!Contains(line, contracts::kAcknowledgeLine)) transfer.push_back(line);
  }
  const std::string from_start = std::string(contracts::kLoadPosition) + "0";
  const auto good = [&transfer, &from_start](std::size_t first) {
    return transfer.size() > first + 1 && Contains(transfer[first], from_start.c_str()) &&
           Contains(transfer[first + 1], contracts::kLoadStop);
  };
  // The logs of a box that left mid-image read as complete: the loader sent
  // the rest into the bootloader that came back.
  const bool second_judged = ports_.view.IsChecked(Control::RadBut_V_0);
  const Broken broken = BrokenByDeparture(second_judged);
  std::string result = !broken.image && good(0) ? texts::kImageByLog.ok : texts::kImageByLog.failed;
  if (second_judged) {
    result += !broken.second && good(2) ? texts::kSecondImageByLog.ok : texts::kSecondImageByLog.failed;
  }
  if (!Contains(result, texts::kFailedMark)) {
    ports_.files.Remove(contracts::kSendLog);
    ports_.files.Remove(contracts::kParamLog);
    ports_.files.Remove(std::filesystem::path("..") / contracts::kMarkerFile);
    ports_.files.Remove(log_name);
  }
  return result;
}

bool TForm1::TmpDone(const std::string& file_name) {
  if (!TryLoadLines(file_name)) return false;
  if (!Contains(JoinLinesCrLf(ListBox1), contracts::kFlashDone)) return false;
  ports_.files.Remove(file_name);
  return true;
}

}  // namespace box_update
