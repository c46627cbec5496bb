/*
 * Builds the objects box_update runs on and stays in the event loop until it ends. StartInPackage
 * comes first and decides whether there is a main window at all: without a HID library the refusal
 * goes to stderr and a message box, and the exit code is 1.
 */
#include "box_update/qt/program_qt.h"

#include <QApplication>
#include <QMessageBox>
#include <clocale>
#include <iostream>

#include "box_update/logic/program_start.h"
#include "box_update/logic/unit1.h"
#include "box_update/portable/no_registry.h"
#include "box_update/portable/system_local_time_format.h"
#include "box_update/portable/system_steady_clock.h"
#include "box_update/ports/local_time_format.h"
#include "box_update/qt/device_sources.h"
#include "box_update/qt/process_runner_qt.h"
#include "box_update/qt/update_window_qt.h"
#include "files/file_system.h"
#include "files/std_file_system.h"
#include "platform/program_folder.h"

namespace box_update::qt {

int RunBoxUpdate(QApplication& app) {
  std::setlocale(LC_TIME, "");
  StdFileSystem files;
  const ProgramStart start = StartInPackage(files, platform::ProgramFolder(), BuiltInTrustedKeys());
  if (!start.hid) {
    std::cerr << start.refusal << '\n';
    QMessageBox::critical(nullptr, QStringLiteral("box_update"), QString::fromStdString(start.refusal));
    return 1;
  }

  SystemLocalTimeFormat time_format;
  NoRegistry registry;
  QtProcessRunner runner;
  LinuxDeviceSources device_sources;
  UpdateWindow window;
  SystemSteadyClock clock;
  // Built from the objects above, so it is declared after them and destroyed before them.
  TForm1 form(FormPorts{window, files, runner, *start.hid, registry, device_sources, time_format, clock});
  // Bound before the window is shown, because the window's handlers skip the logic while form_ is
  // null.
  window.Bind(form);
  window.ShowPackageStatus(start.package_status);
  form.FormCreate();
  window.show();
  return app.exec();
}

}  // namespace box_update::qt
