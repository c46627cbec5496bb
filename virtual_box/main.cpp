// The virtual control box as a program: serves the emulated bootloader until
// it is interrupted, its time is up, or (on request) the first transfer ended.
#include <chrono>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <thread>

#include "virtual_box/box_options.h"
#include "virtual_box/box_server.h"

namespace {

// The handler does nothing but set this flag, as little else is allowed inside a signal handler;
// main's loop looks at it about every 10 ms.
volatile std::sig_atomic_t g_interrupted = 0;

void OnSignal(int) { g_interrupted = 1; }

void AppendLine(const std::string& file, const std::string& line) {
  if (file.empty()) return;
  std::ofstream out(file, std::ios::app);
  out << line << '\n';
}

// Written whole under another name first, so a reader never sees half a number.
bool WritePortFile(const std::string& file, std::uint16_t port) {
  const std::string partial = file + ".partial";
  {
    // The inner block closes the stream before the rename, so the number is written out by the
    // time the file gets its final name.
    std::ofstream out(partial, std::ios::trunc);
    out << port << '\n';
    if (!out) return false;
  }
  std::error_code error;
  std::filesystem::rename(partial, file, error);
  return !error;
}

// No results at all is a failure only when an image was expected; otherwise an idle run passes.
// One verdict other than "match" or "unchecked" fails the run.
bool Passed(const std::vector<vbox::TransferResult>& results, bool expecting) {
  if (expecting && results.empty()) return false;
  for (const auto& result : results) {
    const std::string verdict = vbox::Verdict(result);
    if (verdict != "match" && verdict != "unchecked") return false;
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  std::string error;
  const auto options =
      vbox::ParseOptions(std::vector<std::string>(argv + 1, argv + argc), vbox::ConfiguredPort(), error);
  if (!options) {
    std::cerr << "virtual_box: " << error << '\n' << vbox::kUsage;
    return 2;
  }
  vbox::VirtualBox box(options->devices, options->behaviour);
  // Both callbacks are set before PowerOn, which already brings devices onto the bus; set later,
  // they would miss those first arrivals.
  box.on_presence = [&](const std::string& line) { AppendLine(options->events_file, line); };
  box.on_result = [&](const vbox::TransferResult& result) {
    AppendLine(options->result_file, vbox::Describe(result));
    std::cout << vbox::Describe(result) << std::endl;
  };
  box.PowerOn();

  auto server = vbox::BoxServer::Listen(box, options->port, error);
  if (!server) {
    std::cerr << "virtual_box: " << error << '\n';
    return 2;
  }
  // Written only once the server listens, and with the server's own port number, so a program
  // waiting for the file can connect as soon as it appears.
  if (!options->port_file.empty() && !WritePortFile(options->port_file, server->port())) {
    std::cerr << "virtual_box: cannot write " << options->port_file << '\n';
    return 2;
  }
  std::signal(SIGINT, OnSignal);
  std::signal(SIGTERM, OnSignal);
  server->Start();

  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(options->run_ms);
  while (!g_interrupted) {
    // A run_ms of 0 means no limit; `end` is then already past and must not be looked at.
    if (options->run_ms > 0 && std::chrono::steady_clock::now() >= end) break;
    // A result alone does not end the run: the box must also have finished leaving. While the
    // server runs, the box is reached through With.
    if (options->exit_after_image &&
        server->With([](vbox::VirtualBox& b) { return !b.results().empty() && !b.Leaving(); })) {
      break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  // From here on the box is used directly, without With, so the server has to stop first. Finish
  // then ends open transfers, and their results count in the exit code too.
  server->Stop();
  box.Finish();
  return Passed(box.results(), options->behaviour.expected.has_value()) ? 0 : 1;
}
