/*
 * Gives each test a temporary root with a work folder, runs loader programs there and examines the
 * files they leave. A virtual box program can run beside them: it writes its port to a file, and
 * StartBoxProgram passes that on to later children through the environment. SetUp has to come
 * first, since the other steps build on its folders.
 */
#include "tests/fakes/loader_stage.h"

#include <random>
#include <thread>

#include "contracts/file_names.h"
#include "contracts/virtual_box_wire.h"

namespace testing_support {
namespace fs = std::filesystem;

namespace {

const char* const kLoaderFiles[] = {contracts::kSendLog, contracts::kLoadLog, contracts::kParamLog,
                                    contracts::kMarkerFile};

// A test may leave folders read-only; the owner gets them back to remove them.
void GiveBackToOwner(const fs::path& root) {
  std::error_code ignored;
  for (const auto& entry : fs::recursive_directory_iterator(root, ignored)) {
    if (entry.is_directory(ignored)) {
      // Done before the iterator steps into the folder, so one that could not be listed can be
      // entered.
      fs::permissions(entry.path(), fs::perms::owner_all, fs::perm_options::add, ignored);
    }
  }
}

}  // namespace

void LoaderStage::SetUp() {
  // root_ still names the previous folder here; the assignment below lets go of it.
  if (folder_) GiveBackToOwner(root_);
  folder_ = std::make_unique<TempFolder>(false);
  root_ = folder_->path();
  work_ = root_ / work_name_;
  fs::create_directories(work_);
}

void LoaderStage::TearDown() {
  // The box runs with root_ as its working folder, which Windows won't remove while a process uses
  // it.
  if (box_program_) box_program_->Stop(std::chrono::seconds(10));
  box_program_.reset();
  if (folder_) GiveBackToOwner(root_);
  folder_.reset();
}

void LoaderStage::Fresh() {
  TearDown();
  SetUp();
}

void LoaderStage::RunLoader(const fs::path& program, const std::vector<std::string>& args,
                            const ChildOptions& options, std::chrono::milliseconds limit) {
  const Outcome outcome = RunProgram(program, args, work_, limit, options);
  // A failed ASSERT leaves this function, so the code below is read only when there is one.
  ASSERT_TRUE(outcome.exit_code) << program.filename() << " did not start or still ran after "
                                 << limit.count() << " ms";
  EXPECT_EQ(*outcome.exit_code, 0) << program.filename();
}

void LoaderStage::StartBoxProgram(const fs::path& program, const std::vector<std::string>& options) {
  const fs::path port_file = root_ / "port";
  // A file left by an earlier start would end the wait below at once with the old port.
  fs::remove(port_file);
  std::vector<std::string> args{"--port", "0", "--port-file", port_file.string()};
  args.insert(args.end(), options.begin(), options.end());
  box_program_ = ChildProcess::Start(program, args, root_);
  ASSERT_TRUE(box_program_) << "the virtual box did not start";
  // Waits at most about 10 seconds: 1000 rounds of 10 ms.
  for (int i = 0; i < 1000 && !fs::exists(port_file); ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  const std::string port = ReadFile(port_file);
  ASSERT_FALSE(port.empty()) << "the virtual box named no port";
  // Takes the first line; without a line break the whole text is the port.
  SetEnvironment(vbox::kPortVariable, port.substr(0, port.find('\n')));
}

std::vector<std::uint8_t> LoaderStage::MakeImage(const fs::path& file, std::size_t size) {
  // Seeded with the size, so the same size gives the same bytes in every run.
  std::mt19937 random(static_cast<unsigned>(size));
  std::string bytes(size, '\0');
  for (auto& byte : bytes) byte = static_cast<char>(random() & 0xFF);
  WriteFile(work_ / file, bytes);
  return std::vector<std::uint8_t>(bytes.begin(), bytes.end());
}

std::string LoaderStage::Read(const fs::path& file) const { return ReadFile(work_ / file); }

std::vector<std::string> LoaderStage::Lines(const fs::path& file) const { return ReadLines(work_ / file); }

std::size_t LoaderStage::Count(const std::vector<std::string>& lines, const std::string& text) {
  std::size_t n = 0;
  // Counts lines, not occurrences: a line holding the text twice adds one.
  for (const auto& line : lines) n += line.find(text) != std::string::npos;
  return n;
}

void LoaderStage::ExpectWholeLines(const fs::path& folder) const {
  for (const char* name : kLoaderFiles) {
    const std::string text = ReadFile(folder / name);
    // An empty text passes, and back() must not be called on it.
    if (!text.empty()) {
      EXPECT_EQ(text.back(), '\n') << name << " ends inside a line";
    }
  }
}

void LoaderStage::Clean() {
  // Removing a file that isn't there is no error.
  for (const char* name : kLoaderFiles) fs::remove(work_ / name);
  fs::remove(root_ / "HID_Load.tmp");
}

}  // namespace testing_support
