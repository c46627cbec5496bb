// usb_gadget_box: plays the control box as USB HID gadgets on the kernel's
// device controllers while a program runs, and reports the images the box
// received like the virtual box does.
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <iostream>

#include "virtual_box/gadget_box/gadget_box.h"

namespace {

// The longest wait in one step, and so roughly how late the main loop notices a signal, the
// program's end or the time limit.
constexpr std::chrono::milliseconds kStep{2};
constexpr std::chrono::milliseconds kKillGrace{2000};

// The handler does nothing but set this flag; the stopping itself is done by the main loop,
// outside signal context.
volatile std::sig_atomic_t g_stop = 0;
void OnSignal(int) { g_stop = 1; }

void AppendLine(const std::string& file, const std::string& line) {
  if (file.empty()) return;
  std::ofstream out(file, std::ios::app);
  out << line << '\n';
}

pid_t StartChild(const std::vector<std::string>& command) {
  const pid_t child = fork();
  if (child != 0) return child;
  // Has the kernel kill the program if this process dies first, so it is not left running without
  // its box. The setting is made before execvp and outlasts it for an ordinary program.
  prctl(PR_SET_PDEATHSIG, SIGKILL);
  std::vector<char*> argv;
  for (const auto& arg : command) argv.push_back(const_cast<char*>(arg.c_str()));
  argv.push_back(nullptr);
  execvp(argv[0], argv.data());
  std::cerr << "usb_gadget_box: cannot start " << command[0] << '\n';
  // Reached only if execvp failed. _exit skips the exit handlers and stream flushes copied from
  // the parent, and 127 is the shell's code for a command that was not found.
  _exit(127);
}

// The program being served; pid 0 means there is none. Once Poll has reaped it, ended keeps Stop
// from signalling a pid that the system may have given to another process.
struct Child {
  pid_t pid = 0;
  bool ended = false;
  int exit_code = 0;
  std::optional<std::chrono::steady_clock::time_point> stopping_since;

  void Poll() {
    int status = 0;
    if (pid <= 0 || ended || waitpid(pid, &status, WNOHANG) != pid) return;
    ended = true;
    // Follows the shell's convention for a death by signal: SIGTERM, number 15, gives 143.
    exit_code = WIFSIGNALED(status) ? 128 + WTERMSIG(status) : WEXITSTATUS(status);
  }
  // A polite end first, a hard one if the program does not take it.
  void Stop(std::chrono::steady_clock::time_point now) {
    if (pid <= 0 || ended) return;
    // Meant to be called repeatedly: the first call sends SIGTERM and notes the time, calls in the
    // next two seconds do nothing, and later ones send SIGKILL.
    if (!stopping_since) {
      stopping_since = now;
      kill(pid, SIGTERM);
    } else if (now - *stopping_since > kKillGrace) {
      kill(pid, SIGKILL);
    }
  }
};

}  // namespace

int main(int argc, char** argv) {
  std::string error;
  const auto options = gbox::ParseGadgetOptions(std::vector<std::string>(argv + 1, argv + argc), error);
  if (!options) {
    std::cerr << "usb_gadget_box: " << error << '\n' << gbox::kGadgetUsage;
    return 2;
  }
  // The box keeps a reference to the options, so they must outlive it; being declared first, they
  // are destroyed last.
  auto box = gbox::GadgetBox::Create(*options, error);
  if (!box) {
    std::cerr << "usb_gadget_box: " << error << '\n';
    return 2;
  }
  std::signal(SIGINT, OnSignal);
  std::signal(SIGTERM, OnSignal);

  const auto start = std::chrono::steady_clock::now();
  const bool later = !options->arrive_when.empty() || options->arrive_after_ms;
  bool powered = false;
  if (!later) {
    box->PowerOn();
    powered = true;
  }
  Child child;
  if (!options->command.empty()) child.pid = StartChild(options->command);
  for (;;) {
    const auto now = std::chrono::steady_clock::now();
    if (!powered) {
      std::error_code ignored;
      // With both conditions given, the file decides and the delay is ignored. The dereference
      // relies on later: with no file named, the delay must be set.
      powered = options->arrive_when.empty()
                    ? now - start >= std::chrono::milliseconds(*options->arrive_after_ms)
                    : std::filesystem::exists(options->arrive_when, ignored);
      if (powered) box->PowerOn();
    }
    box->Step(kStep);
    child.Poll();
    if (child.ended || !box->error().empty()) break;
    const bool time_up =
        options->box.run_ms > 0 && now - start >= std::chrono::milliseconds(options->box.run_ms);
    if (g_stop || time_up) {
      if (child.pid <= 0) break;
      // The loop goes on after this, so the box still answers while the program shuts down, until
      // Poll sees it end.
      child.Stop(now);
    }
  }
  // After a bus error the program may still be running; it is stopped and reaped before the
  // results are collected.
  while (!child.ended && child.pid > 0) {
    child.Stop(std::chrono::steady_clock::now());
    box->Step(kStep);
    child.Poll();
  }
  for (const auto& result : box->Finish()) {
    AppendLine(options->box.result_file, vbox::Describe(result));
    std::cout << vbox::Describe(result) << std::endl;
  }
  // A bus error takes precedence over the program's exit code, but the results are reported first
  // in either case.
  if (!box->error().empty()) {
    std::cerr << "usb_gadget_box: " << box->error() << '\n';
    return 2;
  }
  return child.exit_code;
}
