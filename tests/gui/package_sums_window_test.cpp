// A damaged package in the Qt window: the refusal comes as the window's
// error box, naming the file, and no script starts.
#include <gtest/gtest.h>

#include <QApplication>
#include <QMessageBox>
#include <QTimer>
#include <filesystem>

#include "box_update/logic/unit1.h"
#include "box_update/portable/memory_registry.h"
#include "box_update/qt/update_window_qt.h"
#include "checksums/sha256.h"
#include "checksums/sha256sums.h"
#include "files/std_file_system.h"
#include "tests/fakes/fake_clocks.h"
#include "tests/fakes/fake_hid.h"
#include "tests/fakes/form_fakes.h"
#include "tests/fakes/temp_folder.h"

namespace {

namespace fs = std::filesystem;

TEST(UpdateWindow, ShowsTheRefusalOfADamagedPackage) {
  testing_support::TempFolder folder;
  const fs::path tmp = folder.path() / "_tmp_";
  fs::create_directory(tmp);
  const std::string script = "#!/bin/sh\nIMAGE=\"fw.v108.bin\"\n";
  for (const char* name : {"_load_2_tmp.bat", "_load_2-2_tmp.bat", "_load_3_tmp.bat"}) {
    testing_support::WriteFile(tmp / name, script);
  }
  testing_support::WriteFile(tmp / "D1.txt", "d1");
  testing_support::WriteFile(tmp / "D3.txt", "1\n2\n3\n4\n5\n");
  testing_support::WriteFile(tmp / "fw.v108.bin", "damaged on the way");
  testing_support::WriteFile(folder.path() / "SHA256SUMS",
                             checksums::SumsLine(checksums::Sha256Hex(script), "_tmp_/_load_2_tmp.bat") +
                                 checksums::SumsLine(checksums::Sha256Hex("the image"), "_tmp_/fw.v108.bin"));

  const fs::path previous = fs::current_path();
  fs::current_path(folder.path());
  box_update::StdFileSystem files;
  box_update_test::FakeRunner runner;
  testing_support::FakeHid hid;
  box_update::MemoryRegistry registry;
  box_update_test::FakeSource source;
  box_update_test::FixedTimeFormat time_format;
  testing_support::ManualClock clock;
  box_update::qt::UpdateWindow window;
  box_update::TForm1 form({window, files, runner, hid, registry, source, time_format, clock});
  window.Bind(form);
  form.FormCreate();
  form.FormActivate();
  form.But_DClick();

  // The error box is modal: read it and close it from the loop it runs.
  QString shown;
  QTimer closer;
  QObject::connect(&closer, &QTimer::timeout, [&] {
    if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
      shown = box->text();
      box->accept();
    }
  });
  closer.start(20);
  const std::string id = "VID_0483&PID_572A";
  registry.SetString(std::string(box_update::kUsbEnumKey) + "\\" + id + "\\0001", "DeviceDesc",
                     "@input.inf,%hid.devicedesc%;USB Input Device");
  source.monitor->InterfaceChanged(true, "\\\\?\\USB#" + id + "#0001#{a5dcbf10-6530-11d2-901f-00c04fb951ed}");
  closer.stop();
  fs::current_path(previous);

  EXPECT_TRUE(shown.startsWith("The update package is damaged: \"_tmp_/fw.v108.bin\" does not match"))
      << shown.toStdString();
  EXPECT_TRUE(runner.requests.empty());
}

}  // namespace
