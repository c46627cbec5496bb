#include "box_update/qt/process_runner_qt.h"

#include <signal.h>
#include <unistd.h>

#include <QEventLoop>
#include <QProcess>
#include <chrono>
#include <filesystem>
#include <thread>

#include "box_update/qt/process_group.h"

namespace box_update::qt {
namespace {

constexpr const char* kShell = "/bin/sh";
// How long the script and its loaders get to end on SIGTERM.
constexpr auto kGrace = std::chrono::milliseconds(500);
constexpr auto kGraceStep = std::chrono::milliseconds(10);

QString Text(const std::filesystem::path& path) { return QString::fromStdString(path.string()); }

bool GroupAlive(pid_t group) { return LiveProcessesInGroup(group) > 0; }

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
  // The script leads a group of its own: the loaders it starts join it, and
  // Stop reaches them all without touching box_update.
  process.setChildProcessModifier([] { setpgid(0, 0); });

  QEventLoop loop;
  QObject::connect(&process, &QProcess::finished, &loop, &QEventLoop::quit);
  QObject::connect(&process, &QProcess::errorOccurred, &loop, [&](QProcess::ProcessError error) {
    if (error == QProcess::FailedToStart || error == QProcess::Crashed) loop.quit();
  });
  process.start();
  if (!process.waitForStarted()) return false;
  group_ = static_cast<pid_t>(process.processId());
  if (process.state() != QProcess::NotRunning) loop.exec();
  // Whatever the script left running in its group ends with it.
  if (GroupAlive(group_)) kill(-group_, SIGKILL);
  group_ = 0;
  return true;
}

bool QtProcessRunner::Stop() {
  if (group_ <= 0) return false;
  if (kill(-group_, SIGTERM) != 0) return false;
  for (auto waited = std::chrono::milliseconds(0); waited < kGrace; waited += kGraceStep) {
    if (!GroupAlive(group_)) return true;
    std::this_thread::sleep_for(kGraceStep);
  }
  return kill(-group_, SIGKILL) == 0 || !GroupAlive(group_);
}

}  // namespace box_update::qt
