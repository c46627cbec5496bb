// A loader binary run against a virtual box served in this process, through
// the real libHIDcontrol.so beside the loader.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "tests/fakes/loader_stage.h"
#include "virtual_box/box_server.h"

namespace e2e {

using testing_support::kBasicLoader;
using testing_support::kFlashLoader;
inline const std::filesystem::path kBoxProgram = VIRTUAL_BOX_PROGRAM;

const std::string kAck = std::string("WeAct:") + '\x03';

inline vbox::Behaviour Expecting(std::vector<std::uint8_t> image, vbox::Behaviour behaviour = {}) {
  behaviour.expected = std::move(image);
  return behaviour;
}

class LoaderRun : public testing_support::LoaderStage {
 protected:
  using testing_support::LoaderStage::LoaderStage;

  void StartBox(std::vector<vbox::DeviceSpec> devices, vbox::Behaviour behaviour = {}) {
    server_.reset();
    box_ = std::make_unique<vbox::VirtualBox>(std::move(devices), std::move(behaviour));
    box_->PowerOn();
    std::string error;
    server_ = vbox::BoxServer::Listen(*box_, 0, error);
    ASSERT_TRUE(server_) << error;
    testing_support::SetEnvironment(vbox::kPortVariable, std::to_string(server_->port()));
    server_->Start();
  }

  bool Exists(const std::filesystem::path& file) const { return std::filesystem::exists(work_ / file); }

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
      Fresh();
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
    }
  }

  std::unique_ptr<vbox::VirtualBox> box_;
  std::unique_ptr<vbox::BoxServer> server_;
};

}  // namespace e2e
