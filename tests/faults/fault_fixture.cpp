#include "tests/faults/fault_fixture.h"

#include <sys/stat.h>

#include <fstream>
#include <iterator>
#include <random>
#include <thread>

namespace faults {
namespace fs = std::filesystem;

void FaultStage::SetUp() {
  std::string pattern = (fs::temp_directory_path() / "box_faults_XXXXXX").string();
  ASSERT_NE(mkdtemp(pattern.data()), nullptr);
  root_ = pattern;
  // An unprivileged loader must be able to pass through to its folder.
  fs::permissions(root_, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                             fs::perms::others_read | fs::perms::others_exec);
  work_ = root_ / "work";
  fs::create_directory(work_);
}

void FaultStage::TearDown() {
  if (box_) box_->Stop(std::chrono::seconds(10));
  box_.reset();
  std::error_code ignored;
  for (const auto& entry : fs::recursive_directory_iterator(root_, ignored)) {
    if (entry.is_directory(ignored)) fs::permissions(entry.path(), fs::perms::owner_all, fs::perm_options::add, ignored);
  }
  fs::permissions(root_, fs::perms::owner_all, fs::perm_options::add, ignored);
  fs::remove_all(root_, ignored);
}

void FaultStage::StartBox(const std::vector<std::string>& options, const fs::path& expected) {
  std::vector<std::string> args{"--port", "0", "--port-file", (root_ / "port").string(),
                                "--result", (root_ / "result").string()};
  if (!expected.empty()) {
    args.push_back("--expect");
    args.push_back(expected.string());
  }
  args.insert(args.end(), options.begin(), options.end());
  box_ = Child::Start(kBoxProgram, args, root_);
  ASSERT_TRUE(box_);
  const auto port_file = root_ / "port";
  for (int i = 0; i < 1000 && !fs::exists(port_file); ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  const std::string port = Read(port_file);
  ASSERT_FALSE(port.empty()) << "the virtual box named no port";
  setenv("VIRTUAL_BOX_PORT", port.substr(0, port.find('\n')).c_str(), 1);
}

std::vector<std::string> FaultStage::StopBox() {
  if (box_) {
    EXPECT_TRUE(box_->Stop(std::chrono::seconds(10))) << "the virtual box did not end";
  }
  box_.reset();
  return Lines(root_ / "result");
}

void FaultStage::RunLoader(const fs::path& program, const std::vector<std::string>& args,
                           std::optional<RunAs> user, std::chrono::milliseconds limit) {
  const Outcome outcome = faults::Run(program, args, work_, limit, user);
  ASSERT_TRUE(outcome.exit_code) << program.filename() << " still ran after " << limit.count()
                                 << " ms";
  EXPECT_EQ(*outcome.exit_code, 0) << program.filename();
}

void FaultStage::MakeImage(const fs::path& file, std::size_t size) {
  std::mt19937 random(static_cast<unsigned>(size));
  std::string bytes(size, '\0');
  for (auto& byte : bytes) byte = static_cast<char>(random() & 0xFF);
  std::ofstream(file, std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(size));
}

std::string FaultStage::Read(const fs::path& file) const {
  std::ifstream in(file, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::vector<std::string> FaultStage::Lines(const fs::path& file) const {
  std::vector<std::string> lines;
  const std::string text = Read(file);
  std::size_t start = 0;
  while (start < text.size()) {
    const std::size_t end = text.find('\n', start);
    lines.push_back(text.substr(start, end == std::string::npos ? std::string::npos : end - start));
    if (end == std::string::npos) break;
    start = end + 1;
  }
  return lines;
}

std::size_t FaultStage::Count(const std::vector<std::string>& lines, const std::string& text) {
  std::size_t n = 0;
  for (const auto& line : lines) n += line.find(text) != std::string::npos;
  return n;
}

void FaultStage::ExpectWholeLines(const fs::path& folder) const {
  for (const char* name : {"HID_Send.log", "HID_Load.log", "HID_param.log", "HID_Load.tmp"}) {
    const std::string text = Read(folder / name);
    if (!text.empty()) {
      EXPECT_EQ(text.back(), '\n') << name << " ends inside a line";
    }
  }
}

}  // namespace faults
