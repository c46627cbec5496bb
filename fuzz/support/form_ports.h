// The update window's logic with every port held in memory: files in a map,
// a view that records its text area, no processes, no devices.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "box_update/memory_registry.h"
#include "box_update/unit1.h"
#include "fuzz/support/fuzz_hid.h"

namespace fuzz {

class MemoryFiles final : public box_update::FileSystem {
 public:
  bool IsFile(const std::filesystem::path& name) const override;
  std::optional<box_update::FoundEntry> FindFirst(const std::string& pattern) const override;
  std::optional<std::chrono::system_clock::time_point> LastWriteTime(
      const std::filesystem::path& name) const override;
  bool Remove(const std::filesystem::path& name) override;
  // The directory stays "/start" whatever is set, so code that changes it and reads it back does
  // not see its change.
  std::filesystem::path CurrentDirectory() const override { return "/start"; }
  void SetCurrentDirectory(const std::filesystem::path&) override {}
  std::optional<std::string> ReadBytes(const std::filesystem::path& name) const override;
  void WriteBytes(const std::filesystem::path& name, const std::string& bytes) override;

  // Keys are plain text, so two spellings of one path are two entries; a harness must use the
  // exact name the logic asks for.
  std::map<std::string, std::string> files;  // by name as the logic spells it
};

class QuietView final : public box_update::UpdateView {
 public:
  std::string Caption(box_update::Control) const override { return {}; }
  void SetCaption(box_update::Control, const std::string&) override {}
  void SetVisible(box_update::Control, bool) override {}
  bool IsChecked(box_update::Control control) const override {
    // Every control but this one reads as unchecked.
    return control == box_update::Control::RadBut_V_0 && version_0_checked;
  }
  void SetFocus(box_update::Control) override {}
  // Loading leaves the text area alone, so a harness that needs instruction lines puts them into
  // `lines` itself.
  void LoadText(const std::string&) override {}
  void AppendLine(const std::string& text) override {
    // Both lists take the line, but deletion touches only `lines`. After "a", "b" and one
    // deletion, `lines` holds "b" while `appended` still holds both, so a check can find text that
    // has scrolled away.
    lines.push_back(text);
    appended.push_back(text);
  }
  void DeleteFirstLine() override {
    // Erasing begin() of an empty vector is undefined, so deleting from an empty text area does
    // nothing.
    if (!lines.empty()) lines.erase(lines.begin());
  }
  int LineCount() const override { return static_cast<int>(lines.size()); }
  void SetTextFontSize(int) override {}
  void DockTextAreaTop(int) override {}
  // Messages and errors are kept for checks; nothing waits for a user, which would stall the
  // fuzzer.
  void ShowMessage(const std::string& text) override { messages.push_back(text); }
  void ShowError(const std::string& text) override { errors.push_back(text); }
  void SetUpdateUnderWay(bool) override {}

  bool version_0_checked = true;
  std::vector<std::string> lines;     // the text area
  std::vector<std::string> appended;  // every line ever appended, in order
  std::vector<std::string> messages;
  std::vector<std::string> errors;
};

class NoRunner final : public box_update::ProcessRunner {
 public:
  // Returns true without starting anything, so the caller carries on and whatever a script would
  // leave behind must come from the harness.
  bool Run(const box_update::ProcessRequest&) override { return true; }
};

class NoSource final : public box_update::DeviceChangeSource {
 public:
  // Nothing is hooked up, so device changes reach the form only when a harness calls it directly.
  void Attach(box_update::TUsbClass&) override {}
};

class FixedTime final : public box_update::LocalTimeFormat {
 public:
  box_update::LocalDateTime ToLocal(std::chrono::system_clock::time_point) const override {
    // A value-initialised time for every input, and fixed texts below, keep the output independent
    // of clock, zone and locale.
    return {};
  }
  std::string ShortDate(const box_update::LocalDateTime&) const override { return "01.01.1980"; }
  std::string LongTime(const box_update::LocalDateTime&) const override { return "00:00:00"; }
};

// A window over in-memory ports.
struct MemoryForm {
  MemoryFiles files;
  QuietView view;
  NoRunner runner;
  FuzzHid hid;
  box_update::MemoryRegistry registry;
  NoSource source;
  FixedTime time;
  // Must stay the last member: members are built in declaration order and destroyed in reverse, so
  // the ports exist before the form receives them and outlive it.
  box_update::TForm1 form{box_update::FormPorts{view, files, runner, hid, registry, source, time}};
};

}  // namespace fuzz
