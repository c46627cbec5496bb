// How far the update window's progress lags behind the bytes the box has
// received: a virtual box in this process, a real loader sending it an image
// from a scratch folder, and the window's progress model polled there every
// update-timer interval, as the window does. For each poll that shows a known
// bar: how long ago the box had already received the bytes shown, and by how
// many percentage points the shown value is behind the box's.
//   progress_lag LOADER IMAGE_BYTES PACE_MS SCRATCH_FOLDER
// The loader finds the virtual box's libHIDcontrol.so beside itself.
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "box_update/logic/progress_model.h"
#include "box_update/portable/system_steady_clock.h"
#include "box_update/ports/form_events.h"
#include "contracts/progress_format.h"
#include "files/std_file_system.h"
#include "virtual_box/box_server.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

struct BoxSample {
  Clock::time_point at;
  std::size_t bytes;
};

pid_t StartLoader(const fs::path& loader, const fs::path& folder, std::uint16_t port) {
  const pid_t child = fork();
  if (child == 0) {
    if (chdir(folder.c_str()) != 0) _exit(127);
    setenv("VIRTUAL_BOX_PORT", std::to_string(port).c_str(), 1);
    execl(loader.c_str(), loader.c_str(), "fw.bin", static_cast<char*>(nullptr));
    _exit(127);
  }
  return child;
}

double Ms(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

}  // namespace

int main(int argc, char** argv) {
  if (argc != 5) {
    std::fprintf(stderr, "usage: progress_lag LOADER IMAGE_BYTES PACE_MS SCRATCH\n");
    return 2;
  }
  const fs::path loader = fs::absolute(argv[1]);
  const std::size_t size = std::strtoull(argv[2], nullptr, 10);
  const int pace = std::atoi(argv[3]);
  const fs::path folder = fs::absolute(argv[4]);
  fs::create_directories(folder);
  std::vector<std::uint8_t> image(size);
  std::mt19937 random(7);
  for (auto& b : image) b = static_cast<std::uint8_t>(random());
  std::ofstream(folder / "fw.bin", std::ios::binary)
      .write(reinterpret_cast<const char*>(image.data()), static_cast<std::streamsize>(size));
  fs::remove(folder / progress::kProgressFile);

  vbox::Behaviour behaviour;
  behaviour.pace_ms = pace;
  behaviour.expected = image;
  vbox::VirtualBox box({vbox::DeviceSpec{}}, behaviour);
  box.PowerOn();
  std::string error;
  auto server = vbox::BoxServer::Listen(box, 0, error);
  if (!server) {
    std::fprintf(stderr, "%s\n", error.c_str());
    return 2;
  }
  server->Start();

  fs::current_path(folder);
  box_update::StdFileSystem files;
  box_update::SystemSteadyClock clock;
  box_update::ProgressModel model(files, clock);
  model.Start();

  const pid_t child = StartLoader(loader, folder, server->port());
  std::vector<BoxSample> box_samples;
  std::vector<double> lags_ms, behind_points;
  auto next_poll = Clock::now() + box_update::kUpdateTimerInterval;
  int status = 0;
  while (waitpid(child, &status, WNOHANG) == 0) {
    const auto now = Clock::now();
    box_samples.push_back({now, server->With([](vbox::VirtualBox& b) { return b.ImageBytesNow(); })});
    if (now >= next_poll) {
      next_poll += box_update::kUpdateTimerInterval;
      const auto shown = model.Poll();
      if (shown.stage == box_update::ProgressStage::Known && shown.percent < 100 && shown.bytes > 0) {
        // The first moment the box held at least the bytes now shown.
        const auto reached = std::find_if(box_samples.begin(), box_samples.end(),
                                          [&](const BoxSample& s) { return s.bytes >= shown.bytes; });
        if (reached != box_samples.end()) lags_ms.push_back(Ms(now - reached->at));
        const double box_percent =
            100.0 * static_cast<double>(box_samples.back().bytes) / static_cast<double>(shown.length);
        behind_points.push_back(box_percent - shown.percent);
      }
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  server->Stop();
  if (lags_ms.empty()) {
    std::printf("no poll showed a bar under way\n");
    return 1;
  }
  std::sort(lags_ms.begin(), lags_ms.end());
  double mean = 0;
  for (double l : lags_ms) mean += l;
  mean /= static_cast<double>(lags_ms.size());
  std::printf("%-20s %8zu %5d %6zu %8.0f %8.0f %8.0f %9.1f\n", loader.filename().c_str(), size, pace,
              lags_ms.size(), mean, lags_ms[lags_ms.size() / 2], lags_ms.back(),
              *std::max_element(behind_points.begin(), behind_points.end()));
  return 0;
}
