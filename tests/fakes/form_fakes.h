// Stand-ins for the window toolkit, the process runner and the notification
// source, so that the window's logic runs in plain tests.
#pragma once

#include <functional>
#include <map>
#include <string>
#include <vector>

#include "box_update/logic/usb_monitor.h"
#include "box_update/ports/clock.h"
#include "box_update/ports/form_events.h"
#include "box_update/ports/form_layout.h"
#include "box_update/ports/local_time_format.h"
#include "box_update/ports/process_runner.h"
#include "box_update/ports/update_view.h"
#include "util/text_lines.h"

namespace box_update_test {

using box_update::Control;

class FakeView final : public box_update::UpdateView {
 public:
  FakeView() {
    for (const auto& c : box_update::kFormLayout) {
      captions[c.control] = c.caption;
      visible[c.control] = c.visible;
      checked[c.control] = c.checked;
    }
    lines = {"RichEdit1"};
  }

  std::string Caption(Control control) const override { return captions.at(control); }
  void SetCaption(Control control, const std::string& text) override { captions[control] = text; }
  void SetVisible(Control control, bool shown) override { visible[control] = shown; }
  bool IsChecked(Control control) const override { return checked.at(control); }
  void SetFocus(Control control) override { focused = control; }
  void LoadText(const std::string& content) override { lines = box_update::SplitLines(content); }
  void AppendLine(const std::string& text) override {
    lines.push_back(text);
    appended.push_back(text);
  }
  void DeleteFirstLine() override {
    if (!lines.empty()) lines.erase(lines.begin());
  }
  int LineCount() const override { return static_cast<int>(lines.size()); }
  void SetTextFontSize(int points) override { font_points = points; }
  void DockTextAreaTop(int height) override { docked_height = height; }
  void ShowMessage(const std::string& text) override {
    messages.push_back(text);
    if (on_message) on_message();
  }
  void ShowError(const std::string& text) override { errors.push_back(text); }
  void SetUpdateUnderWay(bool under_way) override { under_way_history.push_back(under_way); }
  void ShowProgress(const box_update::ProgressDisplay& shown) override { progress.push_back(shown); }
  void ShowStallNotice(const std::string& text) override { notices.push_back(text); }
  void ShowPackageStatus(const std::string& text) override { package_status = text; }
  bool Confirm(const std::string& question) override {
    questions.push_back(question);
    return confirm;
  }
  void CloseWindow() override { ++close_requests; }

  // Picks one version radio button, as a click does.
  void ChooseVersion(Control button) {
    for (auto b : {Control::RadBut_V_0, Control::RadBut_V_1, Control::RadBut_V_2}) checked[b] = false;
    checked[button] = true;
  }

  std::map<Control, std::string> captions;
  std::map<Control, bool> visible;
  std::map<Control, bool> checked;
  std::vector<std::string> lines;     // the text area
  std::vector<std::string> appended;  // every line ever appended, in order
  Control focused = Control::Form1;
  int font_points = 0;
  int docked_height = 0;
  std::vector<std::string> messages;
  std::vector<std::string> errors;
  std::vector<bool> under_way_history;
  std::vector<box_update::ProgressDisplay> progress;  // every ShowProgress, in order
  std::vector<std::string> notices;                   // every stall notice shown, "" when cleared
  std::string package_status;                         // the line apart from the text area
  std::vector<std::string> questions;                 // every question asked
  bool confirm = true;                                // the answer to them
  int close_requests = 0;
  std::function<void()> on_message;  // runs "inside" the modal box
};

class FakeRunner final : public box_update::ProcessRunner {
 public:
  bool Run(const box_update::ProcessRequest& request) override {
    requests.push_back(request);
    if (while_running) while_running();
    return starts;
  }
  bool Stop() override {
    ++stops;
    return true;
  }
  int stops = 0;
  std::vector<box_update::ProcessRequest> requests;
  std::function<void()> while_running;  // stands for the nested event loop
  bool starts = true;
};

class FakeSource final : public box_update::DeviceChangeSource {
 public:
  void Attach(box_update::DeviceChangeSink& attached) override { monitor = &attached; }
  box_update::DeviceChangeSink* monitor = nullptr;
};

// Stands for the logic behind a window: records what the window hands it.
class FakeFormEvents final : public box_update::FormEvents {
 public:
  void FormActivate() override { ++activations; }
  void FormKeyPress(char& Key) override { keys.push_back(Key); }
  void FormDblClick() override {}
  void But_DClick() override { ++done_clicks; }
  void ChBox_1Click() override {}
  void ChBox_BClick() override {}
  void RichEdit1KeyPress(char& Key) override { Key = 0; }
  bool FormCloseQuery() override {
    ++close_queries;
    return may_close;
  }
  void But_StopClick() override { ++stop_clicks; }
  void ProgressTick() override { ++timer_ticks; }
  int activations = 0;
  int done_clicks = 0;
  int close_queries = 0;
  int stop_clicks = 0;
  int timer_ticks = 0;
  std::string keys;
  bool may_close = true;
};

// A fixed zone and format: local time is UTC, dates as YYYY-MM-DD.
class FixedTimeFormat final : public box_update::LocalTimeFormat {
 public:
  box_update::LocalDateTime ToLocal(std::chrono::system_clock::time_point time) const override;
  std::string ShortDate(const box_update::LocalDateTime& time) const override;
  std::string LongTime(const box_update::LocalDateTime& time) const override;
};

}  // namespace box_update_test
