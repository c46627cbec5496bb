// usb_kernel_box: runs a program with the virtual control box plugged in as
// emulated kernel devices, and reports the images the box received like the
// virtual box does.
#include <glib-unix.h>
#include <glib.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>

#include "virtual_box/kernel_box/kernel_box.h"

namespace {

// How often the main loop calls Service, and so roughly how long an arrival or removal waits
// before the testbed shows it.
constexpr guint kServiceMs = 2;
constexpr guint kArrivalPollMs = 20;
constexpr guint kKillGraceMs = 2000;
// Exit code when umockdev itself is not installed, so that a test can skip.
constexpr int kNoUmockdev = 77;

// Gives an empty path when the link cannot be read; the error_code overload keeps it from
// throwing.
std::filesystem::path OwnPath() {
  std::error_code error;
  return std::filesystem::read_symlink("/proc/self/exe", error);
}

// Looks for a part of the text because LD_PRELOAD may name several libraries, with folders. This
// test also ends the restart: the second start finds the preload and goes on.
bool UnderPreload() {
  const char* preload = std::getenv("LD_PRELOAD");
  return preload != nullptr && std::string(preload).find("libumockdev-preload") != std::string::npos;
}

// umockdev's uevents reach a program only when the testbed's own process runs
// under its preload too: start again under umockdev-wrapper.
[[noreturn]] void RestartUnderPreload(char** argv) {
  // An existing setting is kept and extended: "a=1" becomes "a=1:verify_asan_link_order=0". The
  // null test comes first because a std::string cannot be built from a null pointer.
  std::string asan = std::getenv("ASAN_OPTIONS") != nullptr ? std::getenv("ASAN_OPTIONS") : "";
  // gcc's shared sanitizer runtime would refuse to run behind the preload.
  setenv("ASAN_OPTIONS", (asan + (asan.empty() ? "" : ":") + "verify_asan_link_order=0").c_str(), 1);
  // `args` points into this string, so it must live until execvp.
  const std::string self = OwnPath().string();
  std::vector<char*> args{const_cast<char*>("umockdev-wrapper"), const_cast<char*>(self.c_str())};
  for (char** arg = argv + 1; *arg != nullptr; ++arg) args.push_back(*arg);
  args.push_back(nullptr);
  execvp(args[0], args.data());
  // Reached only when execvp failed, since a successful call does not return.
  std::cerr << "usb_kernel_box: umockdev-wrapper cannot be started (is umockdev installed?)\n";
  std::exit(kNoUmockdev);
}

bool ReadText(const std::filesystem::path& file, std::string& text) {
  std::ifstream in(file, std::ios::binary);
  if (!in) return false;
  text.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  return true;
}

void AppendLine(const std::string& file, const std::string& line) {
  if (file.empty()) return;
  std::ofstream out(file, std::ios::app);
  out << line << '\n';
}

// What the GLib callbacks share, handed to each as its data pointer. It lives in main's frame for
// as long as the loop runs, and the callbacks run on the loop's thread, so it needs no lock.
struct Run {
  kbox::KernelBox* box = nullptr;
  const kbox::KernelOptions* options = nullptr;
  GMainLoop* loop = nullptr;
  GPid child = 0;
  bool child_ended = false;
  int exit_code = 0;
  bool plugged_in = false;
};

void StopChild(Run& run, int signal) {
  // Once the child has been reaped its process id may belong to another process, so no signal is
  // sent after that.
  if (!run.child_ended) kill(run.child, signal);
}

gboolean KillChild(gpointer data) {
  StopChild(*static_cast<Run*>(data), SIGKILL);
  return G_SOURCE_REMOVE;
}

// A polite end first, a hard one if the program does not take it.
void EndChild(Run& run) {
  StopChild(run, SIGTERM);
  // If the child ends within the 2000 ms, the loop quits and the timer has nothing left to do.
  g_timeout_add(kKillGraceMs, KillChild, &run);
}

gboolean OnService(gpointer data) {
  static_cast<Run*>(data)->box->Service();
  return G_SOURCE_CONTINUE;
}

gboolean PlugInNow(gpointer data) {
  auto& run = *static_cast<Run*>(data);
  // With both --arrive-when and --arrive-after-ms given, two timers lead here; the first one plugs
  // in and the other finds it done.
  if (!run.plugged_in) run.box->PlugIn();
  run.plugged_in = true;
  return G_SOURCE_REMOVE;
}

gboolean PlugInWhenFileExists(gpointer data) {
  auto& run = *static_cast<Run*>(data);
  std::error_code error;
  // An error while looking counts as "not there yet", so polling goes on.
  if (!std::filesystem::exists(run.options->arrive_when, error)) return G_SOURCE_CONTINUE;
  return PlugInNow(data);
}

gboolean OnTimeUp(gpointer data) {
  EndChild(*static_cast<Run*>(data));
  return G_SOURCE_REMOVE;
}

gboolean OnSignal(gpointer data) {
  EndChild(*static_cast<Run*>(data));
  // The source stays, so a repeated SIGINT or SIGTERM is also passed on to the child as SIGTERM,
  // instead of ending this program ahead of it.
  return G_SOURCE_CONTINUE;
}

void OnChildEnded(GPid, gint status, gpointer data) {
  auto& run = *static_cast<Run*>(data);
  run.child_ended = true;
  // A child killed by a signal is reported the way shells do it: SIGKILL (9) gives 137.
  run.exit_code = WIFSIGNALED(status) ? 128 + WTERMSIG(status) : WEXITSTATUS(status);
  g_main_loop_quit(run.loop);
}

// Runs in the child between fork and exec, and the setting survives the exec: the program does not
// outlive the box that answers its devices.
void DieWithParent(gpointer) { prctl(PR_SET_PDEATHSIG, SIGKILL); }

bool StartChild(Run& run) {
  std::vector<char*> argv;
  for (const auto& arg : run.options->command) argv.push_back(const_cast<char*>(arg.c_str()));
  argv.push_back(nullptr);
  GError* error = nullptr;
  // g_child_watch_add needs a child that GLib has not reaped itself. Without the stdin flag the
  // program would read from /dev/null.
  const auto flags = static_cast<GSpawnFlags>(G_SPAWN_SEARCH_PATH | G_SPAWN_DO_NOT_REAP_CHILD |
                                              G_SPAWN_CHILD_INHERITS_STDIN);
  // The null environment passes on this process's own, including the preload and UMOCKDEV_DIR, so
  // the testbed must exist before this call.
  if (!g_spawn_async(nullptr, argv.data(), nullptr, flags, DieWithParent, nullptr, &run.child, &error)) {
    std::cerr << "usb_kernel_box: cannot start " << run.options->command[0] << ": " << error->message << '\n';
    g_error_free(error);
    return false;
  }
  g_child_watch_add(run.child, OnChildEnded, &run);
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  if (!UnderPreload()) RestartUnderPreload(argv);
  std::string error;
  const auto options = kbox::ParseKernelOptions(std::vector<std::string>(argv + 1, argv + argc), error);
  if (!options) {
    std::cerr << "usb_kernel_box: " << error << '\n' << kbox::kKernelUsage;
    return 2;
  }
  const std::filesystem::path description_file = options->description_file.empty()
                                                     ? OwnPath().parent_path() / "control_box.umockdev"
                                                     : std::filesystem::path(options->description_file);
  std::string description;
  if (!ReadText(description_file, description)) {
    std::cerr << "usb_kernel_box: cannot read " << description_file << '\n';
    return 2;
  }
  auto box = kbox::KernelBox::Create(*options, std::move(description), error);
  if (!box) {
    std::cerr << "usb_kernel_box: " << error << '\n';
    return 2;
  }

  Run run;
  run.box = box.get();
  run.options = &*options;
  run.loop = g_main_loop_new(nullptr, FALSE);
  // Having a value is what counts: "--arrive-after-ms 0" still plugs in from the loop, after the
  // program was started.
  const bool later = !options->arrive_when.empty() || options->arrive_after_ms;
  // Done before StartChild, so the program finds the devices from its first moment.
  if (!later) PlugInNow(&run);
  if (!StartChild(run)) return 2;
  if (!options->arrive_when.empty()) g_timeout_add(kArrivalPollMs, PlugInWhenFileExists, &run);
  if (options->arrive_after_ms) g_timeout_add(static_cast<guint>(*options->arrive_after_ms), PlugInNow, &run);
  if (options->box.run_ms > 0) g_timeout_add(static_cast<guint>(options->box.run_ms), OnTimeUp, &run);
  g_timeout_add(kServiceMs, OnService, &run);
  g_unix_signal_add(SIGTERM, OnSignal, &run);
  g_unix_signal_add(SIGINT, OnSignal, &run);
  // Returns only through OnChildEnded; time-up and signals merely ask the child to end.
  g_main_loop_run(run.loop);
  g_main_loop_unref(run.loop);

  for (const auto& result : box->Finish()) {
    AppendLine(options->box.result_file, vbox::Describe(result));
    std::cout << vbox::Describe(result) << std::endl;
  }
  // A testbed failure overrides the child's exit code, since the program did not meet the devices
  // it was meant to.
  if (const std::string failed = box->TestbedError(); !failed.empty()) {
    std::cerr << "usb_kernel_box: " << failed << '\n';
    return 2;
  }
  return run.exit_code;
}
