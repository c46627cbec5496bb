// The window end to end when an update goes wrong: the real window, logic and
// script runner in this process (offscreen), the demo's scripts and the real
// flash_loader in a laid-out folder, and the virtual box program, which
// leaves the bus in the middle of the image. The stall line appears, Stop
// (confirmed) ends the script and the loader, the failure verdict follows the
// removal, and a second attempt in the same folder with a healthy box
// succeeds. The window trusts one maker's key and the folder is signed with
// it, as a released package is: what the box and the loaders leave in _tmp_
// (the box's presence file, logs, markers) must not make the window refuse
// it. Screenshots and the measured times land in the build folder.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QLabel>
#include <QMessageBox>
#include <QProcess>
#include <QPushButton>
#include <QRadioButton>
#include <QTextEdit>
#include <QTimer>
#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "box_update/logic/program_start.h"
#include "box_update/logic/unit1.h"
#include "box_update/logic/window_texts.h"
#include "box_update/portable/no_registry.h"
#include "box_update/portable/system_local_time_format.h"
#include "box_update/portable/system_steady_clock.h"
#include "box_update/ports/progress_layout.h"
#include "box_update/qt/device_sources.h"
#include "box_update/qt/process_runner_qt.h"
#include "box_update/qt/update_window_qt.h"
#include "checksums/sha256.h"
#include "checksums/sha256sums.h"
#include "files/std_file_system.h"
#include "hidaccess/hid_library.h"
#include "signature/signer.h"
#include "tests/fakes/temp_folder.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// How long the loop may wait for a step before the test gives up; the box's
// vanished image would otherwise keep the loader busy for ten minutes.
constexpr auto kStepLimit = std::chrono::seconds(60);

// Scripts and loaders whose working folder is `folder` and that have not
// ended: the update scripts run there (this test's own process, and the box
// it started, sit there too, and are not counted).
int LiveScriptsIn(const fs::path& folder) {
  int live = 0;
  const fs::path wanted = fs::canonical(folder);
  std::error_code error;
  for (const auto& entry : fs::directory_iterator("/proc", error)) {
    std::error_code link_error;
    const fs::path cwd = fs::read_symlink(entry.path() / "cwd", link_error);
    if (link_error || cwd != wanted) continue;
    std::ifstream stat(entry.path() / "stat");
    std::string line;
    std::getline(stat, line);
    const auto open = line.find('(');
    const auto close = line.rfind(')');
    if (open == std::string::npos || close == std::string::npos || close + 2 >= line.size()) continue;
    const std::string name = line.substr(open + 1, close - open - 1);
    const bool script = name == "sh" || name.rfind("flash_loader", 0) == 0;
    if (script && line[close + 2] != 'Z') ++live;
  }
  return live;
}

// Pumps the event loop until `done` says so, or the limit passes.
bool RunUntil(const std::function<bool()>& done, std::chrono::seconds limit = kStepLimit) {
  const auto until = Clock::now() + limit;
  while (!done()) {
    if (Clock::now() > until) return false;
    QApplication::processEvents(QEventLoop::AllEvents, 20);
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return true;
}

// The laid-out folder as its maker releases it: every file in SHA256SUMS,
// signed with a key made here, which the window is then told to trust.
std::vector<signature::TrustedKey> SignFolder(const fs::path& folder) {
  std::vector<std::string> files;
  for (const auto& entry : fs::recursive_directory_iterator(folder)) {
    if (entry.is_regular_file()) files.push_back(fs::relative(entry.path(), folder).generic_string());
  }
  std::sort(files.begin(), files.end());
  std::string sums;
  for (const auto& file : files) {
    sums += checksums::SumsLine(checksums::Sha256Hex(testing_support::ReadFile(folder / file)), file);
  }
  const signature::KeyPair key = signature::MakeKeyPair();
  testing_support::WriteFile(folder / "SHA256SUMS", sums);
  testing_support::WriteFile(folder / "SHA256SUMS.sig", signature::SignSums(key.private_pem, sums));
  return {{"maker", key.public_pem}};
}

// One start of box_update in the folder, wired as the program wires it.
struct Program {
  Program(const fs::path& folder, const std::vector<signature::TrustedKey>& trusted) {
    fs::current_path(folder);
    box_update::ProgramStart start = box_update::StartInPackage(files, folder, trusted);
    if (!start.hid) throw std::runtime_error(start.refusal);
    hid = std::move(start.hid);
    window.ShowPackageStatus(start.package_status);
    form = std::make_unique<box_update::TForm1>(
        box_update::FormPorts{window, files, runner, *hid, registry, sources, time_format, clock});
    form->trusted_keys = trusted;
    window.Bind(*form);
    form->FormCreate();
    window.show();
  }
  std::string Text() const { return window.findChild<QTextEdit*>("RichEdit1")->toPlainText().toStdString(); }
  QLabel* Notice() const { return window.findChild<QLabel*>(box_update::kStallNoticeLayout.name); }
  std::string PackageStatus() const {
    return window.findChild<QLabel*>(box_update::kPackageStatusLayout.name)->text().toStdString();
  }
  QPushButton* Stop() const { return window.findChild<QPushButton*>(box_update::kStopButtonLayout.name); }
  void Done() { window.findChild<QPushButton*>("But_D")->click(); }

  std::unique_ptr<hid::BoundHidLibrary> hid;
  box_update::StdFileSystem files;
  box_update::SystemLocalTimeFormat time_format;
  box_update::NoRegistry registry;
  box_update::qt::QtProcessRunner runner;
  box_update::qt::LinuxDeviceSources sources;
  box_update::qt::UpdateWindow window;
  box_update::SystemSteadyClock clock;
  std::unique_ptr<box_update::TForm1> form;
};

class StopEndToEnd : public testing::Test {
 protected:
  void SetUp() override {
    previous_ = fs::current_path();
    out_ = fs::path(STOP_E2E_OUT);
    fs::remove_all(out_);
    fs::create_directories(out_);
    const std::string lay_out = std::string("sh '") + LAY_OUT_SCRIPT + "' '" + BIN_DIR + "' '" +
                                folder_.path().string() + "' virtual";
    ASSERT_EQ(std::system(lay_out.c_str()), 0);
    trusted_ = SignFolder(folder_.path());
    const int port = 30000 + static_cast<int>(getpid() % 20000);
    port_ = std::to_string(port);
    qputenv("VIRTUAL_BOX_PORT", QByteArray::fromStdString(port_));
  }
  void TearDown() override {
    if (box_.state() != QProcess::NotRunning) box_.kill();
    box_.waitForFinished(5000);
    fs::current_path(previous_);
  }
  // The box arrives as "F HID-2 Bootloader": the script runs flash_loader.
  void StartBox(const QStringList& faults) {
    const fs::path tmp = folder_.path() / "_tmp_";
    QStringList arguments{"--port",    QString::fromStdString(port_),
                          "--device",  "572A:F HID-2 Bootloader",
                          "--events",  QString::fromStdString((tmp / "virtual_box.events").string()),
                          "--expect",  QString::fromStdString((tmp / "box_fw.v108.bin").string()),
                          "--pace-ms", "2",
                          "--run-ms",  "120000"};
    arguments << faults;
    box_.setProgram(QString::fromUtf8(BIN_DIR) + "/virtual_box");
    box_.setArguments(arguments);
    box_.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    box_.start();
    ASSERT_TRUE(box_.waitForStarted());
  }
  void Shot(Program& program, const std::string& name) {
    program.window.grab().save(QString::fromStdString((out_ / (name + ".png")).string()));
  }

  testing_support::TempFolder folder_{false};
  std::vector<signature::TrustedKey> trusted_;
  fs::path previous_;
  fs::path out_;
  std::string port_;
  QProcess box_;
};

TEST_F(StopEndToEnd, AVanishedBoxStallsStopEndsTheLoaderAndASecondAttemptSucceeds) {
  std::ofstream figures(out_ / "figures.txt");
  {
    Program program(folder_.path(), trusted_);
    ASSERT_TRUE(RunUntil([&] { return program.Text().find("Firmware update") != std::string::npos; }));
    program.Done();
    StartBox({"--vanish-after", "3"});

    // Everything while the script runs happens in the runner's nested loop.
    Clock::time_point stall_seen{}, stop_clicked{}, idle_again{};
    std::string stall_text, stop_question, other_box;
    int left_after_stop = -1;
    QTimer driver;
    QObject::connect(&driver, &QTimer::timeout, [&] {
      if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
        // The Stop question has a Yes; any other box (a refusal) is noted and closed.
        QAbstractButton* yes = box->button(QMessageBox::Yes);
        (yes != nullptr ? stop_question : other_box) = box->text().toStdString();
        if (yes != nullptr)
          yes->click();
        else
          box->accept();
        return;
      }
      if (stall_seen == Clock::time_point{} && program.Notice()->isVisible()) {
        stall_seen = Clock::now();
        stall_text = program.Notice()->text().toStdString();
        Shot(program, "1-stall");
        stop_clicked = Clock::now();
        // Clicked from a timer of its own: the question's loop runs inside the
        // click, and a timer is not called again while it is still running.
        QTimer::singleShot(0, program.Stop(), [&] { program.Stop()->click(); });
      }
    });
    driver.start(50);

    const auto started = Clock::now();
    ASSERT_TRUE(RunUntil([&] { return stop_clicked != Clock::time_point{} && !program.Stop()->isVisible(); }))
        << "no stall line, or Stop did not end the update; " << other_box;
    idle_again = Clock::now();
    driver.stop();
    left_after_stop = LiveScriptsIn(folder_.path() / "_tmp_");
    Shot(program, "2-after-stop");

    EXPECT_NE(stall_text.find("USB bus"), std::string::npos) << stall_text;
    EXPECT_EQ(stop_question, box_update::kStopQuestion);
    EXPECT_EQ(left_after_stop, 0) << "a loader outlived the stopped script";
    // The box left during the run: the verdict follows at once, and fails.
    ASSERT_TRUE(RunUntil([&] { return program.Text().find("firmware:") != std::string::npos; },
                         std::chrono::seconds(10)));
    EXPECT_NE(program.Text().find("-??"), std::string::npos) << program.Text();
    EXPECT_EQ(program.Text().find("Update successfully completed."), std::string::npos);
    EXPECT_TRUE(fs::exists(folder_.path() / "_tmp_" / "HID_Load.log")) << "logs are kept";
    Shot(program, "3-verdict");
    using std::chrono::duration_cast;
    using std::chrono::milliseconds;
    figures << "from the box's arrival to the stall line: "
            << duration_cast<milliseconds>(stall_seen - started).count() << " ms\n"
            << "stall line: " << stall_text << "\n"
            << "from Stop to the window idle again (question answered by the driver): "
            << duration_cast<milliseconds>(idle_again - stop_clicked).count() << " ms\n";
    box_.kill();  // the vanished box would stay for its whole run time
    box_.waitForFinished(5000);
  }

  // A second attempt in the same folder, with a healthy box.
  Program program(folder_.path(), trusted_);
  ASSERT_TRUE(RunUntil([&] { return program.Text().find("Firmware update") != std::string::npos; }));
  program.Done();
  StartBox({});
  ASSERT_TRUE(RunUntil([&] { return program.Text().find("firmware:") != std::string::npos; }))
      << program.Text() << "\ntitle: " << program.window.windowTitle().toStdString() << "\nload log:\n"
      << testing_support::ReadFile(folder_.path() / "_tmp_" / "HID_Load.log") << "\nevents:\n"
      << testing_support::ReadFile(folder_.path() / "_tmp_" / "virtual_box.events");
  EXPECT_NE(program.Text().find("Update successfully completed."), std::string::npos) << program.Text();
  EXPECT_EQ(program.PackageStatus(), "Package signed by: maker");
  EXPECT_EQ(program.Text().find("Package signed by"), std::string::npos) << program.Text();
  Shot(program, "4-second-attempt");
}

// flash_loader keeps its position when the box comes back and logs a whole
// image; the box holds the image's end without its beginning.
TEST_F(StopEndToEnd, ABoxThatBouncesMidImageIsNotCalledUpdated) {
  const fs::path tmp = folder_.path() / "_tmp_";
  const fs::path result = out_ / "bounce_result.txt";
  Program program(folder_.path(), trusted_);
  // Any message box (a refusal) is noted and closed, so that it fails the test.
  std::string message_box;
  QTimer driver;
  QObject::connect(&driver, &QTimer::timeout, [&] {
    if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
      message_box += box->text().toStdString() + "\n";
      box->accept();
    }
  });
  driver.start(50);
  ASSERT_TRUE(RunUntil([&] { return program.Text().find("Firmware update") != std::string::npos; }));
  // Version -1: one pass of one image, judged by the load log (version 0
  // sends its image twice, the second time into a box the first pass's rest
  // has left half full).
  program.window.findChild<QRadioButton*>("RadBut_V_1")->click();
  program.Done();
  StartBox({"--expect", QString::fromStdString((tmp / "box_fw.v107.bin").string()), "--bounce-after", "3",
            "--bounce-ms", "800", "--result", QString::fromStdString(result.string())});
  ASSERT_TRUE(RunUntil([&] { return program.Text().find("firmware:") != std::string::npos; }))
      << program.Text() << "\nload log:\n"
      << testing_support::ReadFile(tmp / "HID_Load.log");
  Shot(program, "bounce-verdict");
  EXPECT_EQ(message_box, "");

  const std::string text = program.Text();
  EXPECT_NE(text.find("firmware: Y-??; "), std::string::npos) << text;
  EXPECT_EQ(text.find("Update successfully completed."), std::string::npos) << text;
  EXPECT_EQ(text.find("You have applied this update"), std::string::npos) << text;
  EXPECT_EQ(text.find(box_update::texts::kDisconnectedDuringUpdate), std::string::npos)
      << "a note in the text";
  EXPECT_TRUE(program.Notice()->isVisible());
  EXPECT_EQ(program.Notice()->text().toStdString(), box_update::texts::kDisconnectedDuringUpdate);
  // The loader called the image whole; the logs stay for whoever looks.
  EXPECT_NE(testing_support::ReadFile(tmp / "HID_Load.log").find("STOP_LOAD  << "), std::string::npos);
  EXPECT_TRUE(fs::exists(tmp / "HID_Send.log"));
  box_.terminate();  // the box records the rest it took as it ends
  box_.waitForFinished(5000);
  const std::string box_said = testing_support::ReadFile(result);
  EXPECT_NE(box_said.find("result=incomplete"), std::string::npos) << box_said;
  EXPECT_EQ(box_said.find("result=match"), std::string::npos) << box_said;
}

}  // namespace
