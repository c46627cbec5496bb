// How long the window's check of a signed 15 MB package takes (every file
// hashed once, one signature verified), and that it reads each file once.
//   package_verify [RUNS]
// Prints the best and the median of RUNS (default 7) in milliseconds.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <random>
#include <string>
#include <vector>

#include <unistd.h>

#include "box_update/logic/package_trust.h"
#include "checksums/sha256.h"
#include "checksums/sha256sums.h"
#include "files/std_file_system.h"
#include "signature/signer.h"

namespace {

namespace fs = std::filesystem;

// The real file system, counting the reads of each file.
class CountingFiles final : public box_update::FileSystem {
 public:
  bool IsFile(const fs::path& name) const override { return real_.IsFile(name); }
  std::optional<box_update::FoundEntry> FindFirst(const std::string& pattern) const override {
    return real_.FindFirst(pattern);
  }
  std::optional<std::chrono::system_clock::time_point> LastWriteTime(const fs::path& name) const override {
    return real_.LastWriteTime(name);
  }
  bool Remove(const fs::path& name) override { return real_.Remove(name); }
  fs::path CurrentDirectory() const override { return real_.CurrentDirectory(); }
  void SetCurrentDirectory(const fs::path& folder) override { real_.SetCurrentDirectory(folder); }
  std::optional<std::string> ReadBytes(const fs::path& name) const override {
    // Counted before the read, so an attempt on a missing file counts too. The normalised path is
    // the key: "a/./b" and "a/b" add to one count instead of passing as two files read once each.
    ++reads[name.lexically_normal().string()];
    return real_.ReadBytes(name);
  }
  void WriteBytes(const fs::path& name, const std::string& bytes) override { real_.WriteBytes(name, bytes); }
  std::optional<std::vector<box_update::FoundEntry>> ListFiles(const fs::path& folder) const override {
    return real_.ListFiles(folder);
  }
  // Mutable because the interface makes ReadBytes const, yet each call must be recorded.
  mutable std::map<std::string, int> reads;

 private:
  box_update::StdFileSystem real_;
};

// Makes the parent folder first, which the "_tmp_/" entries need. The stream is a temporary, so it
// is flushed and closed before the function returns and the check can read the whole file.
void Write(const fs::path& file, const std::string& bytes) {
  fs::create_directories(file.parent_path());
  std::ofstream(file, std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

}  // namespace

int main(int argc, char** argv) {
  // Text that is not a number gives 0 and is raised to 1, so at least one time exists for front()
  // and the median below.
  const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 7;
  // The process id keeps two benchmarks running at once out of each other's folder.
  const fs::path folder = fs::temp_directory_path() / ("package_verify." + std::to_string(::getpid()));
  // The largest real package: the window and loaders with debug information,
  // the library, two images, scripts and texts, about 15 MB in all.
  std::mt19937 random(7);
  const auto bytes = [&](std::size_t size) {
    std::string text(size, '\0');
    // The generator's fixed seed gives the same contents every time; the cast keeps the low eight
    // bits of each draw.
    for (auto& c : text) c = static_cast<char>(random());
    return text;
  };
  // Fifteen blocks of 1048576 bytes plus 9200 bytes of small files make 15737840, printed as 15.7
  // MB.
  const std::map<std::string, std::size_t> sizes = {{"box_update", 6u << 20},
                                                    {"_tmp_/flash_loader", 3u << 20},
                                                    {"_tmp_/flash_loader_basic", 3u << 20},
                                                    {"_tmp_/libHIDcontrol.so", 1u << 20},
                                                    {"_tmp_/box_fw.v108.bin", 1u << 20},
                                                    {"_tmp_/box_fw.v107.bin", 1u << 20},
                                                    {"_tmp_/_load_2_tmp.bat", 400},
                                                    {"_tmp_/_load_2-2_tmp.bat", 400},
                                                    {"_tmp_/_load_3_tmp.bat", 400},
                                                    {"_tmp_/D1.txt", 4000},
                                                    {"_tmp_/D3.txt", 4000}};
  std::string sums;
  std::size_t total = 0;
  for (const auto& [path, size] : sizes) {
    const std::string content = bytes(size);
    Write(folder / path, content);
    // Hashed from memory, so preparing the package adds nothing to the reads counted later.
    sums += checksums::SumsLine(checksums::Sha256Hex(content), path);
    total += size;
  }
  // A fresh pair each time: the private half signs the exact text written to SHA256SUMS, and the
  // public half is the only key passed to the check, so the keys built into the window play no
  // part.
  const auto key = signature::MakeKeyPair();
  Write(folder / "SHA256SUMS", sums);
  Write(folder / "SHA256SUMS.sig", signature::SignSums(key.private_pem, sums));
  const std::vector<signature::TrustedKey> trusted = {{"bench", key.public_pem}};

  std::vector<double> times;
  bool once = true;
  for (int i = 0; i < runs; ++i) {
    // New for each run, so the counts start from zero; a shared one would reach 2 in the second
    // run and report a repeated read.
    CountingFiles files;
    const auto start = std::chrono::steady_clock::now();
    const auto trust = box_update::CheckPackageTrust(files, folder, trusted);
    times.push_back(
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
    // A refused package gives no meaningful time, so the benchmark stops here, after removing its
    // folder.
    if (trust.refusal) {
      std::fprintf(stderr, "refused: %s\n", trust.refusal->c_str());
      fs::remove_all(folder);
      return 1;
    }
    // One repeated read in any run makes this false for good.
    for (const auto& [path, count] : files.reads) once = once && count == 1;
  }
  fs::remove_all(folder);
  std::sort(times.begin(), times.end());
  // With 7 sorted times the median is index 3, the fourth; an even number of runs takes the upper
  // of the middle two. The file count of 11 leaves out SHA256SUMS and its signature.
  std::printf(
      "package %.1f MB, %zu files: best %.0f ms, median %.0f ms of %d runs; each file read once: %s\n",
      static_cast<double>(total) / 1e6, sizes.size(), times.front(), times[times.size() / 2], runs,
      once ? "yes" : "NO");
  // A repeated read also fails the process, so a calling script notices without parsing the text.
  return once ? 0 : 1;
}
