#include "box_update/qt/process_runner_qt.h"

#include <QEventLoop>
#include <QProcess>
#include <filesystem>

namespace box_update::qt {
namespace {

constexpr const char* kShell = "/bin/sh";

QString Text(const std::filesystem::path& path) { return QString::fromStdString(path.string()); }

}  // namespace

bool QtProcessRunner::Run(const ProcessRequest& request) {
  // A console window that starts minimised has no counterpart here: the
  // script's output goes where box_update's own goes.
  const QStringList arguments{Text(request.script)};
  if (!request.wait) {
    return QProcess::startDetached(kShell, arguments, Text(request.working_folder));
  }
  QProcess process;
  process.setProgram(kShell);
  process.setArguments(arguments);
  process.setWorkingDirectory(Text(request.working_folder));
  process.setProcessChannelMode(QProcess::ForwardedChannels);
  process.setStandardInputFile(QProcess::nullDevice());

  QEventLoop loop;
  QObject::connect(&process, &QProcess::finished, &loop, &QEventLoop::quit);
  QObject::connect(&process, &QProcess::errorOccurred, &loop, [&](QProcess::ProcessError error) {
    if (error == QProcess::FailedToStart || error == QProcess::Crashed) loop.quit();
  });
  process.start();
  if (!process.waitForStarted()) return false;
  if (process.state() != QProcess::NotRunning) loop.exec();
  return true;
}

}  // namespace box_update::qt
