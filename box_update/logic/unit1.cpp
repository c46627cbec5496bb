// TForm1's window handlers and routines: creation and activation, the
// version choice, DONE, the script labels and file dates.
#include "box_update/logic/unit1.h"

#include <stdexcept>

#include "contracts/script_label.h"

namespace box_update {

TForm1::TForm1(const FormPorts& ports) : ports_(ports), stall_(StallLimit()) {}

// An exception ends the remaining steps and becomes an error message; what the earlier steps did
// stays done.
void TForm1::Guarded(const std::function<void()>& steps) {
  try {
    steps();
  } catch (const std::exception& error) {
    ports_.view.ShowError(error.what());
  }
}

std::string TForm1::ReadText(const std::string& file_name) const {
  auto bytes = ports_.files.ReadBytes(file_name);
  if (!bytes) throw std::runtime_error(texts::CannotOpen(file_name));
  return std::move(*bytes);
}

// ReadText throws before the assignment, so a file that cannot be read leaves the old lines in
// ListBox1.
void TForm1::LoadLines(const std::string& file_name) { ListBox1 = SplitLines(ReadText(file_name)); }

// Unlike LoadLines this does not throw, and it empties ListBox1 on failure so that an earlier
// file's lines are not taken for this one's.
bool TForm1::TryLoadLines(const std::string& file_name) {
  const auto bytes = ports_.files.ReadBytes(file_name);
  ListBox1 = bytes ? SplitLines(*bytes) : std::vector<std::string>{};
  return bytes.has_value();
}

void TForm1::FormCreate() {
  Guarded([this] { CreateSteps(); });
}

void TForm1::CreateSteps() {
  // Read before the switch to kTmpFolder below, or it would name that folder instead. Joining an
  // empty path adds a trailing separator.
  Dir_Start = ports_.files.CurrentDirectory() / "";
  ports_.files.SetCurrentDirectory(Dir_Start / kTmpFolder);
  ports_.view.SetCaption(Control::Form1,
                         ports_.view.Caption(Control::Form1) + "_T  " + FileDateStr(kMainScript));
  Usb_Mon = std::make_unique<TUsbClass>(ports_.registry);
  Usb_Mon->OnUsbChange = [this](bool Arrival, std::string UsbDesc, std::string StorDesc,
                                std::string StorName) {
    UsbChange(Arrival, std::move(UsbDesc), std::move(StorDesc), std::move(StorName));
  };
  Usb_Mon->OnLookupError = [this](const std::string& text) { ports_.view.ShowError(text); };
  // Attached once both handlers are set, so that a change reported right away already has
  // somewhere to go.
  ports_.device_source.Attach(*Usb_Mon);
  Bat_Armed.clear();
  Bat_Run.clear();
  Run_Flag = false;
}

// Empty when the file is missing or its time cannot be had; the caption then simply ends without a
// date.
std::string TForm1::FileDateStr(const std::string& file_name) const {
  if (!ports_.files.IsFile(file_name)) return {};
  const auto written = ports_.files.LastWriteTime(file_name);
  if (!written) return {};
  LocalDateTime time;
  try {
    time = ports_.time_format.ToLocal(*written);
  } catch (const std::runtime_error&) {
    return {};  // a date the system cannot convert must not cost the device monitor
  }
  time.second -= time.second % 2;  // a DOS time counts in steps of two seconds
  std::string text = ports_.time_format.ShortDate(time);
  // Tested after the rounding, so midnight and one second past it both give the date alone.
  if (time.hour != 0 || time.minute != 0 || time.second != 0) {
    text += ' ' + ports_.time_format.LongTime(time);
  }
  return text;
}

void TForm1::FormActivate() {
  // Activation comes back whenever a message box closes; the steps would then
  // show D1.txt over D3.txt and focus a hidden button.
  if (activated_) return;
  // Set before the steps run: an error message they raise activates the window again when it
  // closes, and that must not start them a second time.
  activated_ = true;
  Guarded([this] { ActivationSteps(); });
}

void TForm1::ActivationSteps() {
  const auto show_when_found = [this](Control control, const std::string& pattern) {
    const auto entry = ports_.files.FindFirst(pattern);
    // A first match that is a folder counts as not found and hides the choice.
    ports_.view.SetVisible(control, entry && entry->is_file);
  };
  const std::string mask = contracts::kScriptMask;
  show_when_found(Control::RadBut_V_0, contracts::kVersionPrefixes[0] + mask);
  show_when_found(Control::RadBut_V_1, contracts::kVersionPrefixes[1] + mask);
  show_when_found(Control::RadBut_V_2, contracts::kVersionPrefixes[2] + mask);
  // Throws when the main script cannot be read or has fewer than two lines. The steps below are
  // then skipped, so D1 is not loaded, while the version choices above are already set.
  ports_.view.SetCaption(Control::RadBut_V_0, ReadBatLabel(kMainScript));
  ports_.view.DockTextAreaTop(360);
  ports_.view.LoadText(ReadText(contracts::kD1));
  ports_.view.SetTextFontSize(19);
  ports_.view.SetVisible(Control::RichEdit1, true);
  ports_.view.SetFocus(Control::But_D);
}

// The label comes from the script's second line, index 1. As a side effect the script's lines stay
// in ListBox1.
std::string TForm1::ReadBatLabel(const std::string& file_name) {
  LoadLines(file_name);
  if (ListBox1.size() < 2) {
    throw std::runtime_error(texts::NoSecondLine(file_name));
  }
  return contracts::ScriptLabel(ListBox1[1]);
}

void TForm1::But_DClick() {
  if (running_) return;
  Guarded([this] {
    ports_.view.SetVisible(Control::But_D, false);
    // This only arms the script; nothing in this handler runs it.
    Bat_Armed = kMainScript;
    ports_.view.LoadText(ReadText(contracts::kD3));
    ports_.view.SetVisible(Control::RichEdit1, true);
  });
}

void TForm1::ChBox_1Click() {
  if (running_) return;
  // The caption follows the tick. While a script runs the handler returns early, so the caption
  // keeps the value it had at the start.
  ports_.view.SetCaption(Control::ChBox_1, ports_.view.IsChecked(Control::ChBox_1) ? "2" : "1");
}

void TForm1::ChBox_BClick() {
  if (running_) return;
  ports_.view.SetCaption(Control::ChBox_B, ports_.view.IsChecked(Control::ChBox_B) ? "B" : "A");
}

// A key set to zero is dropped, so typing cannot change the text shown.
void TForm1::RichEdit1KeyPress(char& Key) { Key = 0; }

void TForm1::FormKeyPress(char& /*Key*/) {}

void TForm1::FormDblClick() {}

}  // namespace box_update
