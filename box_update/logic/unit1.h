// TForm1: everything the update window decides, without the window. A toolkit
// adapter creates the real window, implements UpdateView over it, and calls
// the handlers below from the window's events; on Linux the HID port is the
// library bound from "_tmp_/libHIDcontrol.so" beside the program.
//
// Every handler runs on the window's thread and never throws: an error inside
// one is shown with UpdateView::ShowError and ends that handler.
//
// While an update script runs (UpdateUnderWay() true) the window's event loop
// may run nested inside ProcessRunner::Run. Input handlers then do nothing,
// and UsbChange queues the device change; queued changes are handled in
// arrival order as soon as the script has ended. The same holds for a change
// that arrives while another one is being handled (from the nested loop of a
// message box): it waits its turn, so changes are always handled in order and
// never inside one another.
#pragma once

#include <chrono>
#include <deque>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "box_update/logic/build_settings.h"
#include "box_update/logic/departure_watch.h"
#include "box_update/logic/package_trust.h"
#include "box_update/logic/progress_model.h"
#include "box_update/logic/stall_watch.h"
#include "box_update/logic/usb_monitor.h"
#include "box_update/logic/window_texts.h"
#include "box_update/ports/clock.h"
#include "box_update/ports/form_events.h"
#include "box_update/ports/local_time_format.h"
#include "box_update/ports/process_runner.h"
#include "box_update/ports/registry_port.h"
#include "box_update/ports/update_view.h"
#include "contracts/file_names.h"
#include "files/file_system.h"
#include "hidaccess/hid_port.h"
#include "util/text_lines.h"

namespace box_update {

using contracts::kCheckHidLog;
using contracts::kMainScript;
using contracts::kScript2_2;
using contracts::kScript3;
using contracts::kTmpFolder;

using texts::kStopQuestion;
using texts::kUpdateStepEnded;

// The classes of a device, from its description; several or none may hold.
struct DeviceClasses {
  bool serial = false;
  bool hid = false;
  bool stm_serial = false;
};
DeviceClasses ClassifyDevice(const std::string& UsbDesc);

// Everything outside the logic that the window reaches.
struct FormPorts {
  UpdateView& view;
  FileSystem& files;
  ProcessRunner& runner;
  hid::HidPort& hid;
  RegistryPort& registry;
  DeviceChangeSource& device_source;
  const LocalTimeFormat& time_format;
  const Clock& clock;
};

class TForm1 final : public FormEvents {
 public:
  explicit TForm1(const FormPorts& ports);
  TForm1(const TForm1&) = delete;
  TForm1& operator=(const TForm1&) = delete;

  // Window events.
  void FormCreate();
  // Runs its steps at the first activation only; later activations do nothing.
  void FormActivate() override;
  void FormKeyPress(char& Key) override;
  void FormDblClick() override;
  void But_DClick() override;
  void ChBox_1Click() override;
  void ChBox_BClick() override;
  // Drops every character typed into the text area (sets Key to 0).
  void RichEdit1KeyPress(char& Key) override;
  // While a script runs, asks whether to stop the update; on yes the script
  // is stopped and the window closes once it has ended. Closing without
  // stopping would leave a half-flashed box and a script without its window.
  bool FormCloseQuery() override;
  // The Stop button, shown while a script runs: asks, then stops the script
  // and every loader it started; the designed handling follows as after any
  // script (the verdict at the next removal).
  void But_StopClick() override;
  // The window's timer while a script runs: shows how far the loader is and
  // whether the update has stalled.
  void ProgressTick() override;

  // The monitor's OnUsbChange handler.
  void UsbChange(bool Arrival, std::string UsbDesc, std::string StorDesc, std::string StorName);

  // True while an update script runs.
  bool UpdateUnderWay() const { return running_; }

  // Routines of the window; these may throw std::runtime_error.
  std::string FileDateStr(const std::string& file_name) const;
  std::string ReadBatLabel(const std::string& file_name);
  std::string CheckHid();
  void RunBat(const std::string& file_name, bool wait, bool minimise);
  // Shows what kept the loaders' HID library from offering the box, if the
  // loader logged it during the script.
  void ReportScanProblem();
  // The first such line this run has logged so far (past send_log_before_),
  // without its prefix.
  std::optional<std::string> ScanProblemSinceStart() const;
  std::string LogVerdict(const std::string& log_name);
  bool TmpDone(const std::string& file_name);

  // The window's state.
  std::filesystem::path Dir_Start;     // start folder; "_tmp_" lies in it
  std::unique_ptr<TUsbClass> Usb_Mon;  // null until created, or when creation failed
  std::string Bat_Armed;
  std::string Bat_Run;
  bool Run_Flag = false;
  std::vector<std::string> ListBox1;  // the line buffer, kept from load to load
  // The keys a package must be signed with; none: only its sums are checked.
  std::vector<signature::TrustedKey> trusted_keys = BuiltInTrustedKeys();

 private:
  struct DeviceChange {
    bool arrival;
    std::string UsbDesc;
  };

  // The transfers a box that left mid-image broke, as the verdict judges
  // them: one the verdict does not judge fails the image (Y) in its place.
  struct Broken {
    bool image = false;
    bool second = false;
  };

  void HandleUsbChange(const DeviceChange& change);
  void UsbArrival(const DeviceClasses& classes);
  void UsbRemoval();
  void CreateSteps();
  void ActivationSteps();
  // Replaces the line buffer with a file's lines; throws when it cannot be read.
  void LoadLines(const std::string& file_name);
  // Replaces the line buffer with a file's lines; empty when it cannot be read.
  bool TryLoadLines(const std::string& file_name);
  std::string ReadText(const std::string& file_name) const;
  // Whether the update has stalled, shown beside the progress; after
  // ShowProgress, whose reading of the progress file it uses.
  void WatchTick();
  // A device left or arrived: for a HID device during a run, at once.
  void WatchDeviceChange(bool Arrival, const std::string& UsbDesc);
  void ShowStallNotice(StallWatch::Notice notice);
  void ShowNotice(const std::string& text);
  // A HID device left or arrived during the run: whether the box left in the
  // middle of an image (departures.cpp).
  void WatchDeparture(bool Arrival);
  DepartureWatch::Transfer TransferUnderWay(const progress::ProgressRecord& record) const;
  bool BoxTakenThisRun() const;
  std::optional<progress::ProgressRecord> ReadProgressRecord() const;
  Broken BrokenByDeparture(bool second_judged) const;
  // After the verdict: says why a failed one failed when the box left
  // during the update, and forgets the run's departures.
  void ReportDeparture(bool verdict_failed);
  // While no image has started, whether the loader has said why it cannot
  // use the box: that then stands in place of the stall notice.
  void WatchScanProblem();
  void StopScript();
  // Runs a handler's steps; an error ends them and is shown.
  void Guarded(const std::function<void()>& steps);
  // The progress shown around a script run (update_progress.cpp).
  void BeginProgress();
  void ShowProgress();
  void EndProgress();

  FormPorts ports_;
  ProgressModel progress_{ports_.files, ports_.clock};
  bool activated_ = false;
  bool running_ = false;
  StallWatch stall_;
  DepartureWatch departures_;
  std::string notice_shown_;
  std::size_t send_log_before_ = 0;  // the send log's size when the script started
  std::string scan_problem_;         // said by this run's loader while no image moved
  bool stopping_ = false;            // Stop was confirmed for the running script
  bool close_after_run_ = false;     // the user closed the window during the run
  bool draining_ = false;
  std::deque<DeviceChange> queued_;
};

}  // namespace box_update
