// A loader binary run in a temporary folder against a virtual box served in
// this process, through the real libHIDcontrol.so beside the loader.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "tests/e2e/child_process.h"
#include "tests/fakes/temp_folder.h"
#include "virtual_box/box_server.h"

namespace e2e {

inline const std::filesystem::path kFlashLoader = FLASH_LOADER_PROGRAM;
inline const std::filesystem::path kBasicLoader = FLASH_LOADER_BASIC_PROGRAM;
inline const std::filesystem::path kBoxProgram = VIRTUAL_BOX_PROGRAM;

// Every run ends by itself well within this; a run that does not is killed
// and fails its test.
inline constexpr std::chrono::seconds kRunLimit{60};

const std::string kAck = std::string("WeAct:") + '\x03';

inline vbox::Behaviour Expecting(std::vector<std::uint8_t> image, vbox::Behaviour behaviour = {}) {
  behaviour.expected = std::move(image);
  return behaviour;
}

class LoaderRun : public ::testing::Test {
 protected:
  void SetUp() override {
    work_ = folder_.path() / "work";
    std::filesystem::create_directory(work_);
  }

  // A file of random bytes in the working folder.
  std::vector<std::uint8_t> MakeImage(const std::string& name, std::size_t size) {
    std::mt19937 random(static_cast<unsigned>(size));
    std::string bytes(size, '\0');
    for (auto& byte : bytes) byte = static_cast<char>(random() & 0xFF);
    testing_support::WriteFile(work_ / name, bytes);
    return std::vector<std::uint8_t>(bytes.begin(), bytes.end());
  }

  void StartBox(std::vector<vbox::DeviceSpec> devices, vbox::Behaviour behaviour = {}) {
    server_.reset();
    box_ = std::make_unique<vbox::VirtualBox>(std::move(devices), std::move(behaviour));
    box_->PowerOn();
    std::string error;
    server_ = vbox::BoxServer::Listen(*box_, 0, error);
    ASSERT_TRUE(server_) << error;
    setenv(vbox::kPortVariable, std::to_string(server_->port()).c_str(), 1);
    server_->Start();
  }

  // Runs the loader and checks that it ended by itself with exit code 0.
  void RunLoader(const std::filesystem::path& program, const std::vector<std::string>& args) {
    const Outcome outcome = e2e::Run(program, args, work_, kRunLimit);
    ASSERT_TRUE(outcome.exit_code) << program.filename() << " still ran after " << kRunLimit.count() << " s";
    EXPECT_EQ(*outcome.exit_code, 0) << program.filename();
  }

  std::vector<std::string> Lines(const std::filesystem::path& file) const {
    return testing_support::ReadLines(work_ / file);
  }

  bool Exists(const std::filesystem::path& file) const {
    return std::filesystem::exists(work_ / file);
  }

  // Stops the box and gathers its results, transfers under way included.
  std::vector<vbox::TransferResult> Results() {
    server_->Stop();
    box_->Finish();
    return box_->results();
  }

  // Which device a loader takes when the box offers several, or none it knows.
  struct DeviceChoice {
    const char* name;
    std::vector<vbox::DeviceSpec> devices;
    std::string start_line;
    std::optional<std::size_t> flashed;  // device index, none when unrecognised
  };

  // Each case in a fresh folder: the first log line names the device taken,
  // that device gets the whole image, and an unrecognised one is left alone
  // after that one line.
  void ExpectDeviceChoices(const std::filesystem::path& program, const std::vector<DeviceChoice>& cases) {
    for (const auto& c : cases) {
      SCOPED_TRACE(c.name);
      SetUp();
      StartBox(c.devices, Expecting(MakeImage("fw.bin", 1000)));
      RunLoader(program, {"fw.bin"});
      const auto send = Lines("HID_Send.log");
      ASSERT_FALSE(send.empty());
      EXPECT_EQ(send[0], c.start_line);
      const auto results = Results();
      if (c.flashed) {
        ASSERT_EQ(results.size(), 1u);
        EXPECT_EQ(results[0].device, *c.flashed);
        EXPECT_EQ(vbox::Verdict(results[0]), "match");
      } else {
        EXPECT_EQ(send.size(), 1u);
        EXPECT_TRUE(results.empty());
        EXPECT_FALSE(Exists("HID_param.log"));
      }
      // The basic loader leaves its marker in the parent of the working folder.
      std::filesystem::remove_all(folder_.path() / "HID_Load.tmp");
      std::filesystem::remove_all(work_);
    }
  }

  static std::size_t Count(const std::vector<std::string>& lines, const std::string& text) {
    std::size_t n = 0;
    for (const auto& line : lines) n += line.find(text) != std::string::npos;
    return n;
  }

  testing_support::TempFolder folder_{false};
  std::filesystem::path work_;
  std::unique_ptr<vbox::VirtualBox> box_;
  std::unique_ptr<vbox::BoxServer> server_;
};

}  // namespace e2e
