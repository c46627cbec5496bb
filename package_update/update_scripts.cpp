/*
 * Builds the text of an update script from a plan in two steps. First the plan becomes a list of
 * loader runs, each with the variable that names its image and, if markers judge the script, the
 * marker it should leave. Then the sh or the bat writer turns that same list into lines: image
 * names, removal of stale files, and the runs with a pause between them. Both writers must keep
 * the same order of steps, so a change to one usually belongs in the other.
 */
#include "package_update/update_scripts.h"

#include <vector>

#include "contracts/bootloaders.h"
#include "contracts/file_names.h"
#include "package_update/package_tree.h"

namespace package {
namespace {

// Tests the end of the name only, so the version prefix in front makes no difference.
bool JudgedByMarkers(const std::string& name) {
  const std::string main = contracts::kMainScript;
  return name.size() >= main.size() && name.compare(name.size() - main.size(), main.size(), main) == 0;
}

std::string Bootloader(const std::string& name) {
  // The first row whose script name occurs anywhere in `name` wins, so the order of the table
  // matters; rows without a script are passed over.
  for (const contracts::BootloaderMarker& row : contracts::kBootloaderMarkers) {
    if (row.script != nullptr && name.find(row.script) != std::string::npos) {
      return "the bootloader \"" + std::string(row.marker) + "\"";
    }
  }
  return "any other bootloader";
}

// One loader run on one image, with the lines that keep its marker.
struct Run {
  std::string image_variable;  // IMAGE or SECOND
  std::string marker;          // _load_Y.tmp / _load_T.tmp, or empty when the log judges
};

// The result is never empty, which StaleFiles relies on when it looks at the first run. Either all
// runs have a marker or none has.
std::vector<Run> Runs(const ScriptPlan& plan) {
  if (JudgedByMarkers(plan.name)) {
    // The order box_update's demo scripts always used: the companion first.
    if (plan.second_transfer && plan.has_second_image) {
      return {{"SECOND", contracts::kSecondImageMarker}, {"IMAGE", contracts::kImageMarker}};
    }
    // Without a second image there is one run even if a second transfer is asked for.
    return {{"IMAGE", contracts::kImageMarker}};
  }
  // Lines 1 and 2 of the load log judge the image, lines 3 and 4 the second transfer.
  if (!plan.second_transfer) return {{"IMAGE", ""}};
  // A second transfer always means two runs here: IMAGE then SECOND, or IMAGE twice when the
  // package has no second image.
  return {{"IMAGE", ""}, {plan.has_second_image ? "SECOND" : "IMAGE", ""}};
}

// Gathers the script line by line; the one flag sets both the line ends and the word that starts a
// comment, so callers pass bare text.
class Writer {
 public:
  explicit Writer(bool windows) : windows_(windows) {}
  void Line(const std::string& line) { text_ += line + (windows_ ? "\r\n" : "\n"); }
  void Comment(const std::string& line) { Line((windows_ ? "rem " : "# ") + line); }
  std::string Text() const { return text_; }

 private:
  bool windows_;
  std::string text_;
};

// What a script deletes before its first run, so that nothing of an earlier
// run judges this one: the logs when the log judges, else the markers.
std::vector<std::string> StaleFiles(const std::vector<Run>& runs, const std::string& done) {
  if (runs.front().marker.empty()) {
    return {contracts::kLoadLog, contracts::kSendLog, contracts::kParamLog, contracts::kMarkerFile};
  }
  return {done, contracts::kImageMarker, contracts::kSecondImageMarker};
}

std::string ShText(const ScriptPlan& plan, const std::vector<Run>& runs) {
  const bool basic = plan.loader == LoaderChoice::Basic;
  const std::string loader = basic ? "./flash_loader_basic" : "./flash_loader E,1,0,0";
  // With the basic loader the marker is looked for one folder above the script's own.
  const std::string done = basic ? std::string("../") + contracts::kMarkerFile : contracts::kMarkerFile;
  Writer w(false);
  w.Line("#!/bin/sh");
  // Must stay the second line, because box_update reads the label there; new lines belong below
  // it.
  w.Line("IMAGE=\"" + plan.image + "\"");
  // The same condition under which Runs names SECOND, so the script never uses the variable
  // without setting it.
  if (plan.has_second_image && plan.second_transfer) w.Line(std::string("SECOND=\"") + kSecondImage + "\"");
  w.Comment("Firmware version " + plan.version + " for " + Bootloader(plan.name) +
            ". Made by package_update.");
  std::string remove = "rm -f";
  for (const auto& file : StaleFiles(runs, done)) remove += " " + file;
  w.Line(remove);
  for (std::size_t i = 0; i < runs.size(); ++i) {
    if (i > 0) {
      w.Comment("The box restarts after a complete image: let it leave the bus; the loader");
      w.Comment("then waits for it to come back.");
      w.Line("sleep " + std::to_string(kRestartPauseSeconds));
    }
    w.Line(loader + " \"$" + runs[i].image_variable + "\"");
    if (!runs[i].marker.empty()) {
      // Each run's marker gets its own name before the next run starts, which frees the common
      // name again. If a run leaves no marker, nothing is moved and its final name stays absent.
      w.Line("if [ -f " + done + " ]; then mv " + done + " " + runs[i].marker + "; fi");
    }
  }
  return w.Text();
}

std::string BatText(const ScriptPlan& plan, const std::vector<Run>& runs) {
  const bool basic = plan.loader == LoaderChoice::Basic;
  const std::string loader = basic ? "flash_loader_basic.exe" : "flash_loader.exe E,1,0,0";
  const std::string done = basic ? std::string("..\\") + contracts::kMarkerFile : contracts::kMarkerFile;
  Writer w(true);
  w.Line("@echo off");
  // cmd keeps these quotes as part of the value, so %IMAGE% below expands with them and the loader
  // line adds none; the sh script has to quote at the point of use.
  w.Line("set IMAGE=\"" + plan.image + "\"");
  if (plan.has_second_image && plan.second_transfer)
    w.Line(std::string("set SECOND=\"") + kSecondImage + "\"");
  w.Comment("Firmware version " + plan.version + " for " + Bootloader(plan.name) +
            ". Made by package_update.");
  // Guarded because del prints a message for a missing file, where rm -f stays silent.
  for (const auto& file : StaleFiles(runs, done)) w.Line("if exist " + file + " del /q " + file);
  for (std::size_t i = 0; i < runs.size(); ++i) {
    if (i > 0) {
      w.Comment("The box restarts after a complete image: let it leave the bus; the loader");
      w.Comment("then waits for it to come back. (timeout refuses redirected input; ping");
      w.Comment("waits a second per echo.)");
      const std::string seconds = std::to_string(kRestartPauseSeconds);
      // The first echo goes out at once, so n echoes take about n - 1 seconds: a pause of 2 needs
      // "ping -n 3". It runs only when timeout fails.
      w.Line("timeout /t " + seconds + " /nobreak >nul 2>&1 || ping -n " +
             std::to_string(kRestartPauseSeconds + 1) + " 127.0.0.1 >nul");
    }
    w.Line(loader + " %" + runs[i].image_variable + "%");
    if (!runs[i].marker.empty())
      w.Line("if exist " + done + " move /y " + done + " " + runs[i].marker + " >nul");
  }
  return w.Text();
}

}  // namespace

std::string ScriptText(const ScriptPlan& plan) {
  const auto runs = Runs(plan);
  return plan.windows ? BatText(plan, runs) : ShText(plan, runs);
}

}  // namespace package
