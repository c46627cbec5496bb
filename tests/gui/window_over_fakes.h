// The Qt window over scripted ports, started in the current folder as a user
// starts an update: the window made and activated, DONE pressed. The
// bootloader's arrival then runs the package's check; the error box it may
// bring is read, saved as a picture where BOX_SHOTS_DIR says, and closed.
#pragma once

#include <QApplication>
#include <QLabel>
#include <QMessageBox>
#include <QTextEdit>
#include <QTimer>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "box_update/logic/unit1.h"
#include "box_update/portable/no_registry.h"
#include "box_update/ports/progress_layout.h"
#include "box_update/qt/update_window_qt.h"
#include "files/std_file_system.h"
#include "tests/fakes/fake_clocks.h"
#include "tests/fakes/fake_hid.h"
#include "tests/fakes/form_fakes.h"

namespace box_update_test {

struct WindowOverFakes {
  explicit WindowOverFakes(std::vector<signature::TrustedKey> trusted = {}) {
    form.trusted_keys = std::move(trusted);
    window.Bind(form);
    window.resize(900, 640);
    window.show();
    form.FormCreate();
    form.FormActivate();
    form.But_DClick();
  }

  // The error box's text; empty when none came.
  QString PlugInBootloader(const std::string& shot = {}) {
    QString error;
    QTimer closer;
    QObject::connect(&closer, &QTimer::timeout, [&] {
      auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
      if (box == nullptr) return;
      error = box->text();
      if (const char* shots = std::getenv("BOX_SHOTS_DIR"); shots != nullptr && !shot.empty()) {
        box->adjustSize();
        box->grab().save(QString::fromStdString((std::filesystem::path(shots) / shot).string()));
      }
      box->accept();
    });
    closer.start(20);
    source.monitor->UsbDeviceChanged(true, {"@input.inf,%hid.devicedesc%;USB Input Device", {}, {}});
    closer.stop();
    return error;
  }

  QString Text() const { return window.findChild<QTextEdit*>("RichEdit1")->toPlainText(); }
  // The package status line, as a screen reader reads it (its accessible
  // text is its text); empty while it is hidden.
  QString PackageStatus() const {
    const auto* status = window.findChild<QLabel*>(box_update::kPackageStatusLayout.name);
    return status != nullptr && status->isVisible() ? status->text() : QString();
  }

  box_update::StdFileSystem files;
  FakeRunner runner;
  testing_support::FakeHid hid;
  box_update::NoRegistry registry;
  FakeSource source;
  FixedTimeFormat time_format;
  testing_support::ManualClock clock;
  box_update::qt::UpdateWindow window;
  box_update::TForm1 form{{window, files, runner, hid, registry, source, time_format, clock}};
};

}  // namespace box_update_test
