// TForm1's reaction to device changes: the device classes, the order the
// changes are handled in, the HID scan and _CheckHid.log, the choice of
// update script and its run.
#include "box_update/logic/unit1.h"

#include "box_update/logic/package_trust.h"
#include "contracts/bootloaders.h"
#include "contracts/log_lines.h"
#include "util/text_search.h"

namespace box_update {
namespace {

// Leaves the "update under way" state however the run ends.
class UnderWay {
 public:
  UnderWay(bool& running, UpdateView& view) : running_(running), view_(view) {
    running_ = true;
    view_.SetUpdateUnderWay(true);
  }
  ~UnderWay() {
    running_ = false;
    view_.SetUpdateUnderWay(false);
  }
  UnderWay(const UnderWay&) = delete;
  UnderWay& operator=(const UnderWay&) = delete;

 private:
  bool& running_;
  UpdateView& view_;
};

}  // namespace

DeviceClasses ClassifyDevice(const std::string& UsbDesc) {
  DeviceClasses classes;
  classes.serial = Contains(UsbDesc, "usbserial.devicedesc") || Contains(UsbDesc, "USB-SERIAL") ||
                   Contains(UsbDesc, "Serial2");
  classes.hid = Contains(UsbDesc, "hid.devicedesc");
  classes.stm_serial = Contains(UsbDesc, "STM Serial");
  return classes;
}

void TForm1::UsbChange(bool Arrival, std::string UsbDesc, std::string /*StorDesc*/,
                       std::string /*StorName*/) {
  // The stall notice hears of the change at once; the change itself waits
  // its turn like any other.
  WatchDeviceChange(Arrival, UsbDesc);
  queued_.push_back({Arrival, std::move(UsbDesc)});
  // A change that comes from a loop nested in another handler (a script run, a
  // message box) waits until the outer one has finished.
  if (running_ || draining_) return;
  draining_ = true;
  while (!queued_.empty()) {
    const DeviceChange change = std::move(queued_.front());
    queued_.pop_front();
    Guarded([&] { HandleUsbChange(change); });
  }
  draining_ = false;
}

void TForm1::HandleUsbChange(const DeviceChange& change) {
  const DeviceClasses classes = ClassifyDevice(change.UsbDesc);
  if (change.arrival) {
    if (classes.serial) ports_.view.SetCaption(Control::Lab_USB, texts::kSerialDevice);
    UsbArrival(classes);
  } else {
    ports_.view.SetCaption(Control::Lab_USB, texts::kNoSerialDevice);
    UsbRemoval();
  }
}

void TForm1::UsbArrival(const DeviceClasses& classes) {
  if (classes.hid) {
    ports_.view.SetCaption(Control::Form1, texts::kHidTitle);
    if (!Bat_Armed.empty()) {
      // Checked again (files can change while the window is open), and before
      // the scan: nothing of a package that fails runs or reaches the box.
      const PackageTrust trust = CheckPackageTrust(ports_.files, Dir_Start, trusted_keys);
      ports_.view.ShowPackageStatus(trust.note);
      if (trust.refusal) {
        ports_.view.ShowError(*trust.refusal);
        Bat_Armed.clear();
        Run_Flag = false;
        return;
      }
      const std::string product = CheckHid();
      Bat_Armed = std::string(contracts::ScriptFor(product, Bat_Armed));
      if (ports_.view.IsChecked(Control::RadBut_V_1)) Bat_Armed = "1" + Bat_Armed;
      if (ports_.view.IsChecked(Control::RadBut_V_2)) Bat_Armed = "2" + Bat_Armed;
      if (!ports_.files.IsFile(Bat_Armed)) {
        ports_.view.ShowMessage(texts::MissingScript(Bat_Armed));
        Bat_Armed.clear();
        Run_Flag = false;
        return;
      }
      Bat_Run = Bat_Armed;
      RunBat(Bat_Armed, true, true);
      Bat_Armed.clear();
      Run_Flag = true;
    }
  }
  if (classes.stm_serial) ports_.view.SetCaption(Control::Form1, texts::kStmSerialTitle);
}

std::string TForm1::CheckHid() {
  // 32 records of 1040 bytes: too big for the stack of a nested handler.
  const auto table = std::make_unique<hid::DeviceTable>();
  std::uint8_t count = 0;
  ports_.hid.Scan(*table, count, contracts::kVendorId, contracts::kWindowScan);
  if (count != 1) return {};
  const std::string product = (*table)[0].ProductString();
  ListBox1.insert(ListBox1.begin(), "ProductString->" + product);
  ports_.files.WriteBytes(kCheckHidLog, JoinLinesCrLf(ListBox1));
  return product;
}

void TForm1::RunBat(const std::string& file_name, bool wait, bool minimise) {
  if (!ports_.files.IsFile(file_name)) return;
  const ProcessRequest request{file_name, ports_.files.CurrentDirectory(), wait, minimise};
  // The send log is appended to across runs: only this run's lines count.
  send_log_before_ = ports_.files.ReadBytes(contracts::kSendLog).value_or("").size();
  scan_problem_.clear();
  BeginProgress();
  stall_.Start(ports_.clock.Now());
  stopping_ = false;
  bool started = false;
  {
    const UnderWay under_way(running_, ports_.view);
    ShowProgress();
    // A script that does not start leaves its logs missing: the verdict tells.
    started = ports_.runner.Run(request);
  }
  scan_problem_.clear();
  ShowStallNotice(StallWatch::Notice::None);
  if (started && wait) {
    EndProgress();
    ReportScanProblem();
  }
  if (close_after_run_) ports_.view.CloseWindow();
}

void TForm1::ReportScanProblem() {
  // A box the loader saw but could not open (no udev rule on Linux) would
  // otherwise look like no box at all: the loader's words name the fix.
  if (const std::optional<std::string> problem = ScanProblemSinceStart()) {
    ports_.view.ShowError(texts::BoxUnusable(*problem));
  }
}

std::optional<std::string> TForm1::ScanProblemSinceStart() const {
  const std::optional<std::string> log = ports_.files.ReadBytes(contracts::kSendLog);
  if (!log || log->size() < send_log_before_) return std::nullopt;
  const std::string prefix = contracts::kScanProblem;
  for (const std::string& line : SplitLines(log->substr(send_log_before_))) {
    if (line.rfind(prefix, 0) == 0) return line.substr(prefix.size());
  }
  return std::nullopt;
}

}  // namespace box_update
